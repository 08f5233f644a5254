import { describe, expect, it } from "vitest";
import { LINKS } from "../__fixtures__/links/corpus";
import { entry, HOSTS } from "../__fixtures__/xray";
import { buildRunConfig } from "../xray/runConfig";
import type { JsonObject } from "../xray/json";
import { identifierHash } from "./identifierHash";
import { ServerIds, serverFromLink, serverFromXrayJson, type ServerRecord } from "./record";

const vlessTo = (address: string, port: number, id = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f"): JsonObject => ({
  outbounds: [{ tag: "proxy", protocol: "vless", settings: { vnext: [{ address, port, users: [{ id }] }] } }],
});

describe("serverFromXrayJson", () => {
  it("reads a full entry: names, flag, description, endpoint and id", () => {
    const record = serverFromXrayJson(entry("x1Full"), 0);
    expect(record).toMatchObject({
      rawName: "🇩🇪 Frankfurt",
      name: "Frankfurt",
      flag: "🇩🇪",
      countryCode: "de",
      description: "Fast node",
      protocol: "vless",
      network: "tcp",
      security: "reality",
      address: "de.example.com",
      port: 443,
      balanced: false,
      source: "xray-json",
      placeholder: false,
    });
    expect(record.id).toBe(identifierHash("🇩🇪 Frankfurt|vless|de.example.com:443"));
    expect(record.config).toEqual(entry("x1Full"));
  });

  it.each([
    ["x2Balanced", "vless", "a.example.com", 443, true],
    ["x5Wireguard", "wireguard", "2001:db8::1", 51820, false],
    ["x10Flat", "vless", "flat.example.com", 8443, false],
    ["x8TagsTaken", "trojan", "t.example.com", 443, false],
  ])("%s: %s to %s:%i, balanced %s", (name, protocol, address, port, balanced) => {
    expect(serverFromXrayJson(entry(name), 0)).toMatchObject({ protocol, address, port, balanced, placeholder: false });
  });

  it.each([
    ["engage.example.com:2408", 2408],
    [`engage.example.com:${"9".repeat(400)}`, undefined], // no number holds it: left out, as a missing one
  ])("reads the WireGuard peer endpoint %s without brackets", (endpoint, port) => {
    const config = { outbounds: [{ protocol: "wireguard", settings: { peers: [{ endpoint }] } }] };
    expect(serverFromXrayJson(config, 0)).toMatchObject({ address: "engage.example.com", port });
  });

  it("names unnamed entries by the index of accepted records, and falls back to meta.remarks", () => {
    expect(serverFromXrayJson(vlessTo("a.example.com", 443), 2).rawName).toBe("Сервер 3");
    expect(serverFromXrayJson(entry("x10Flat"), 5).rawName).toBe("Flat");
  });

  it("marks an entry with only freedom and blackhole a placeholder of protocol unknown", () => {
    const record = serverFromXrayJson(entry("x6OnlyFreedom"), 0);
    expect(record).toMatchObject({ protocol: "unknown", placeholder: true });
    expect(record.address).toBeUndefined();
    expect(record.id).toBe(identifierHash("Подписка истекла|unknown|undefined:undefined"));
  });

  it.each([
    ["a normal server", vlessTo("de.example.com", 443), false],
    ["the zero UUID", vlessTo("de.example.com", 443, "00000000-0000-0000-0000-000000000000"), true],
    [
      "flat settings with the zero UUID",
      { outbounds: [{ protocol: "vless", settings: { address: "a.example.com", port: 443, id: "00000000-0000-0000-0000-000000000000" } }] },
      true,
    ],
    ["0.0.0.0", vlessTo("0.0.0.0", 443), true],
    ["127.0.0.1", vlessTo("127.0.0.1", 443), true],
    ["::", vlessTo("::", 443), true],
    ["::1", vlessTo("::1", 443), true],
    ["LocalHost", vlessTo("LocalHost", 443), true],
    ["port 0", vlessTo("de.example.com", 0), true],
    ["port 1", vlessTo("de.example.com", 1), true],
    ["port 2", vlessTo("de.example.com", 2), false],
    ["no address", vlessTo("", 443), true],
    ["the x6 vless", entry("x6ZeroUuid"), true],
  ])("placeholder test: %s → %s", (_case, config, expected) => {
    expect(serverFromXrayJson(config, 0).placeholder).toBe(expected);
  });

  it("leaves out a port of 0 but still counts it as a placeholder", () => {
    const record = serverFromXrayJson(vlessTo("de.example.com", 0), 0);
    expect(record.port).toBeUndefined();
    expect(record.placeholder).toBe(true);
  });
});

describe("serverFromLink", () => {
  it("builds the single-link configuration named by the raw name", () => {
    const link = LINKS["vlessRealityVision"] ?? "";
    const record = serverFromLink(link);
    expect(record).toMatchObject({
      rawName: "🇩🇪 Frankfurt",
      name: "Frankfurt",
      countryCode: "de",
      protocol: "vless",
      network: "tcp",
      security: "reality",
      address: "203.0.113.10",
      port: 443,
      balanced: false,
      source: "link",
      link,
      placeholder: false,
    });
    expect(record?.config["remarks"]).toBe("🇩🇪 Frankfurt");
    expect(record?.id).toBe(identifierHash("🇩🇪 Frankfurt|vless|203.0.113.10:443"));
  });

  it.each([
    ["socks5NoUser", "h.example.com:1080"],
    ["vmessPadded", "🇳🇱 Amsterdam"],
  ])("%s is named %j", (name, rawName) => {
    expect(serverFromLink(LINKS[name] ?? "")?.rawName).toBe(rawName);
  });

  it("guesses the country of a name without a flag and marks the expired-subscription link a placeholder", () => {
    expect(serverFromLink(LINKS["vlessPlaceholder"] ?? "")).toMatchObject({ placeholder: true });
    expect(serverFromLink("trojan://pw@nl.example.com:443#Нидерланды")).toMatchObject({ countryCode: "nl", name: "Нидерланды" });
    expect(serverFromLink("trojan://pw@x.example.com:443#🇺🇸")).toMatchObject({ name: "🇺🇸", flag: "🇺🇸" });
  });

  it("shares the fixed sections of every link configuration, frozen, so that building for one server changes no other", () => {
    const [first, second] = [LINKS["vlessWsTls"], LINKS["trojanNoSni"]].map((link) => serverFromLink(link ?? "") as ServerRecord);
    const before = JSON.stringify(second?.config);
    expect(first?.config["routing"]).toBe(second?.config["routing"]);
    expect(Object.isFrozen((first?.config["inbounds"] as JsonObject[])[0]?.["sniffing"])).toBe(true);
    const options = { socksPort: 20808, httpPort: 20809, mode: "tun", tun: { platform: "windows", blockDnsLeak: true, mtu: 1500 } } as const;
    expect(buildRunConfig(first as ServerRecord, options, HOSTS).ok).toBe(true);
    expect(JSON.stringify(second?.config)).toBe(before);
  });

  it("gives nothing for a link that does not parse", () => {
    expect(serverFromLink("vless://@host:443")).toBeUndefined();
  });
});

describe("ServerIds", () => {
  it("keeps the first id of a list and numbers the repeats, of links and Xray entries alike", () => {
    const [same, other] = ["trojan://pw@t.example.com:443#Same", "trojan://pw@t.example.com:443#Other"];
    const full = entry("x1Full");
    const ids = new ServerIds();
    const listed = [same, other, same, same].map((link) => serverFromLink(link, ids)?.id);
    listed.push(serverFromXrayJson(full, 4, ids).id, serverFromXrayJson(full, 5, ids).id);
    const [sameId, otherId, fullId] = [serverFromLink(same)?.id, serverFromLink(other)?.id, serverFromXrayJson(full, 0).id];
    expect(listed).toEqual([sameId, otherId, `${sameId}-1`, `${sameId}-2`, fullId, `${fullId}-1`]);
    expect(sameId).toMatch(/^[0-9a-f]{8}$/);
  });
});
