import { describe, expect, it } from "vitest";
import { LINKS } from "../__fixtures__/links/corpus";
import { ENTRIES, entry, HOSTS } from "../__fixtures__/xray";
import { parseShareLink } from "../sharelinks";
import { CHOOSE_APPS_FIRST, NO_VPN_TARGET } from "./adaptRouting";
import type { JsonObject } from "./json";
import { buildProbeConfig, buildRunConfig } from "./runConfig";
import { INVALID_OPTIONS, type RunOptions } from "./runOptions";
import { singleLinkConfig } from "./singleLink";

const PROXY: RunOptions = { socksPort: 10808, httpPort: 10809, logLevel: "none", metricsListen: "127.0.0.1:10813", mode: "proxy" };
const TUN_WINDOWS: RunOptions = { ...PROXY, mode: "tun", tun: { platform: "windows", blockDnsLeak: true, mtu: 1500 } };
const APPS = ["Discord.exe", "C:/Games/game.exe"];

const VARIANTS: Record<string, RunOptions> = {
  proxy: PROXY,
  proxyGlobalLan: { ...PROXY, routing: "global", allowLan: true },
  tunWindowsAll: { ...TUN_WINDOWS, appRoutes: { mode: "all", apps: [] } },
  tunWindowsInclude: { ...TUN_WINDOWS, appRoutes: { mode: "include", apps: APPS } },
  tunWindowsExclude: { ...TUN_WINDOWS, appRoutes: { mode: "exclude", apps: APPS } },
  tunLinux: { ...PROXY, mode: "tun", tun: { platform: "linux", blockDnsLeak: true, mtu: 1400 }, appRoutes: { mode: "include", apps: APPS } },
};

const server = (config: JsonObject) => ({ config });

function run(config: JsonObject, options: RunOptions = PROXY): JsonObject {
  const result = buildRunConfig(server(config), options, HOSTS);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const rulesOf = (config: JsonObject) => (config["routing"] as JsonObject)["rules"] as JsonObject[];
const outboundsOf = (config: JsonObject) => config["outbounds"] as JsonObject[];

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    Object.values(value).forEach(deepFreeze);
    Object.freeze(value);
  }
  return value;
}

describe("golden configurations", () => {
  it.each(Object.keys(ENTRIES))("%s in every mode", async (name) => {
    const outputs: Record<string, unknown> = {};
    for (const [variant, options] of Object.entries(VARIANTS)) {
      const result = buildRunConfig(server(entry(name)), options, HOSTS);
      outputs[variant] = result.ok ? result.value : { error: result.error };
    }
    outputs["probe"] = buildProbeConfig(server(entry(name)), 0, HOSTS);
    await expect(`${JSON.stringify(outputs, null, 2)}\n`).toMatchFileSnapshot(`../__fixtures__/xray/expected/${name}.json`);
  });

  it("single-link configuration of every corpus link", async () => {
    const configs = Object.fromEntries(
      Object.entries(LINKS).map(([name, link]) => {
        const parsed = parseShareLink(link);
        return [name, parsed ? singleLinkConfig(parsed.outbound) : "refused"];
      }),
    );
    await expect(`${JSON.stringify(configs, null, 2)}\n`).toMatchFileSnapshot("../__fixtures__/xray/expected/single-link.json");
  });
});

describe("buildRunConfig", () => {
  it("leaves a deep-frozen server unchanged", () => {
    for (const [name, options] of Object.entries(VARIANTS)) {
      const frozen = deepFreeze({ config: entry("x3Video") });
      expect(() => buildRunConfig(frozen, options, HOSTS), name).not.toThrow();
      expect(() => buildProbeConfig(frozen, 0, HOSTS)).not.toThrow();
      expect(frozen.config).toEqual(entry("x3Video"));
    }
  });

  it("replaces the server inbounds with ours, keeping its sniffing", () => {
    const config = run(entry("x1Full"), { ...PROXY, allowLan: true });
    const sniffing = { enabled: true, destOverride: ["http", "tls"], routeOnly: true };
    expect(config["inbounds"]).toEqual([
      { tag: "socks", listen: "0.0.0.0", port: 10808, protocol: "socks", settings: { udp: true, auth: "noauth" }, sniffing },
      { tag: "http", listen: "0.0.0.0", port: 10809, protocol: "http", settings: {}, sniffing },
    ]);
    expect(config).not.toHaveProperty("remarks");
    expect(config).not.toHaveProperty("meta");
  });

  it("rewrites rules naming own inbounds and leaves other tags alone", () => {
    const config = entry("x1Full");
    const rules = (config["routing"] as JsonObject)["rules"] as JsonObject[];
    rules.push({ type: "field", inboundTag: ["metrics-in"], outboundTag: "block" });
    rules.push({ type: "field", inboundTag: ["socks-in", "tun", "x"], outboundTag: "block" });
    const tags = rulesOf(run(config)).map((rule) => rule["inboundTag"]);
    expect(tags.slice(1)).toEqual([["socks", "http", "tun"], undefined, undefined, ["metrics-in"], ["socks", "http", "tun", "x"]]);
  });

  it("pins both probe hosts to the main outbound in one rule at the front", () => {
    expect(rulesOf(run(entry("x1Full")))[0]).toEqual({
      type: "field",
      inboundTag: ["socks"],
      domain: ["full:static.probe.test", "full:portal.probe.test"],
      outboundTag: "proxy",
    });
  });

  it("pins the first probe host to a distinct video balancer and the second to the catch-all", () => {
    const rules = rulesOf(run(entry("x3Video"), { ...VARIANTS["tunWindowsAll"] } as RunOptions));
    expect(rules.slice(1, 3)).toEqual([
      { type: "field", inboundTag: ["socks", "tun"], domain: ["full:static.probe.test"], balancerTag: "yt" },
      { type: "field", inboundTag: ["socks", "tun"], domain: ["full:portal.probe.test"], balancerTag: "auto" },
    ]);
  });

  it("orders the front rules in TUN mode with included applications", () => {
    const rules = rulesOf(run(entry("x3Video"), VARIANTS["tunWindowsInclude"]));
    const own = rulesOf(entry("x3Video"));
    const pinned = [
      { type: "field", inboundTag: ["socks", "tun"], domain: ["full:static.probe.test"], balancerTag: "yt" },
      { type: "field", inboundTag: ["socks", "tun"], domain: ["full:portal.probe.test"], balancerTag: "auto" },
    ];
    // Every balancer rule with a specific matcher is copied for the apps, the pinned ones included.
    expect(rules).toEqual([
      { type: "field", inboundTag: ["tun"], port: "53", outboundTag: "dns-out" },
      ...pinned.map((rule) => ({ ...rule, inboundTag: ["tun"], process: APPS })),
      { ...own[0], inboundTag: ["tun"], process: APPS },
      { ...own[1], inboundTag: ["tun"], process: APPS },
      { type: "field", inboundTag: ["tun"], process: APPS, balancerTag: "auto" },
      {
        type: "field",
        inboundTag: ["tun"],
        process: ["zelvik-desktop.exe"],
        domain: ["full:static.probe.test", "full:portal.probe.test"],
        balancerTag: "auto",
      },
      { type: "field", inboundTag: ["tun"], outboundTag: "direct" },
      ...pinned,
      ...own,
    ]);
  });

  it("sends excluded applications direct through a plain freedom outbound", () => {
    const config = run(entry("x4ChainedDirect"), VARIANTS["tunWindowsExclude"]);
    expect(rulesOf(config)[1]).toEqual({ type: "field", inboundTag: ["tun"], outboundTag: "direct-in-out", process: APPS });
    expect(outboundsOf(config)).toContainEqual({ tag: "direct-in-out", protocol: "freedom" });
  });

  it("applies application routes only on Windows", () => {
    const rules = rulesOf(run(entry("x1Full"), VARIANTS["tunLinux"]));
    expect(rules.some((rule) => rule["process"] !== undefined)).toBe(false);
  });

  it("redirects balancer fallbacks away from direct exits and secures the probe ping", () => {
    const config = run(entry("x3Video"));
    const balancers = (config["routing"] as JsonObject)["balancers"] as JsonObject[];
    expect(balancers.map((b) => b["fallbackTag"])).toEqual(["proxy-1", "proxy-1"]);

    const x2 = entry("x2Balanced");
    ((x2["routing"] as JsonObject)["balancers"] as JsonObject[])[0]!["selector"] = ["none-"];
    const built = run(x2);
    expect(((built["routing"] as JsonObject)["balancers"] as JsonObject[])[0]!["fallbackTag"]).toBe("proxy-1");
    expect((run(entry("x2Balanced"))["burstObservatory"] as JsonObject)["pingConfig"]).toEqual({
      destination: "https://static.probe.test/generate_204",
      connectivity: "https://static.probe.test/generate_204",
      interval: "1m",
      timeout: "6s",
    });
  });

  it("falls back to the main tag when no selector matches", () => {
    const config = entry("x2Balanced");
    const outbounds = config["outbounds"] as JsonObject[];
    outbounds.forEach((o, i) => (o["tag"] = o["protocol"] === "freedom" ? "direct" : `node-${i}`));
    expect(((run(config)["routing"] as JsonObject)["balancers"] as JsonObject[])[0]!["fallbackTag"]).toBe("node-0");
  });

  it("tags an untagged main outbound and moves it to the front", () => {
    const outbounds = outboundsOf(run(entry("x8TagsTaken")));
    expect(outbounds[0]).toMatchObject({ tag: "zelvik-proxy-2", protocol: "trojan" });
  });

  it.each([
    ["x9DnsOutReused", "dns-out", 1, { servers: ["8.8.4.4"] }],
    ["x9DnsOutTaken", "dns-out-2", 1, { servers: ["1.1.1.1", "8.8.8.8"], queryStrategy: "UseIPv4" }],
  ])("%s sends TUN DNS to %s", (name, tag, dnsOutbounds, dns) => {
    const config = run(entry(name), VARIANTS["tunWindowsAll"]);
    expect(rulesOf(config)[0]).toEqual({ type: "field", inboundTag: ["tun"], port: "53", outboundTag: tag });
    expect(outboundsOf(config).filter((o) => o["tag"] === tag && o["protocol"] === "dns")).toHaveLength(dnsOutbounds);
    expect(config["dns"]).toEqual(dns);
  });

  it.each([
    ["no proxy outbound with included apps", "x6OnlyFreedom", "tunWindowsInclude", NO_VPN_TARGET],
    ["empty apps", "x1Full", "tunWindowsIncludeEmpty", CHOOSE_APPS_FIRST],
    ["an app not in normal form", "x1Full", "tunWindowsIncludeBad", CHOOSE_APPS_FIRST],
  ])("fails on %s", (_case, name, variant, error) => {
    const options: Record<string, RunOptions> = {
      ...VARIANTS,
      tunWindowsIncludeEmpty: { ...TUN_WINDOWS, appRoutes: { mode: "include", apps: [] } },
      tunWindowsIncludeBad: { ...TUN_WINDOWS, appRoutes: { mode: "exclude", apps: ["C:\\x.exe"] } },
    };
    expect(buildRunConfig(server(entry(name)), options[variant]!, HOSTS)).toEqual({ ok: false, error });
  });

  it("builds a configuration without proxy outbound unchanged in routing", () => {
    const config = run(entry("x6OnlyFreedom"), VARIANTS["tunWindowsAll"]);
    expect(rulesOf(config)).toEqual([{ type: "field", inboundTag: ["tun"], port: "53", outboundTag: "dns-out" }]);
    expect(outboundsOf(config).slice(0, 2)).toEqual(outboundsOf(entry("x6OnlyFreedom")));
  });

  it.each([
    ["warning by default", { logLevel: undefined }, { loglevel: "warning", access: "none" }],
    ["none", { logLevel: "none" }, { loglevel: "none", access: "none" }],
    ["debug with access", { logLevel: "debug" }, { loglevel: "debug", access: "" }],
  ])("logs at %s", (_case, change, log) => {
    expect(run(entry("x1Full"), { ...PROXY, ...change })["log"]).toEqual(log);
  });

  it("drops the provider API and metrics, and the rules to the API handler", () => {
    const config = run(entry("x7Api"));
    expect(config).not.toHaveProperty("api");
    expect(config["metrics"]).toEqual({ tag: "metrics", listen: "127.0.0.1:10813" });
    expect(config["stats"]).toEqual({});
    expect(config["policy"]).toEqual({
      levels: { "0": { statsUserUplink: true } },
      system: { statsInboundUplink: true, statsOutboundUplink: true, statsOutboundDownlink: true },
    });
    expect(rulesOf(config).some((rule) => rule["outboundTag"] === "api")).toBe(false);
    expect(run(entry("x7Api"), { ...PROXY, metricsListen: undefined })).not.toHaveProperty("metrics");
  });

  it("adds the direct SOCKS inbound only on a port of its own", () => {
    const config = run(entry("x4ChainedDirect"), { ...PROXY, directPort: 10900 });
    expect((config["inbounds"] as JsonObject[])[2]).toEqual({
      tag: "direct-in",
      listen: "127.0.0.1",
      port: 10900,
      protocol: "socks",
      settings: { udp: false, auth: "noauth" },
    });
    expect(rulesOf(config)[0]).toEqual({ type: "field", inboundTag: ["direct-in"], outboundTag: "direct-in-out" });
    expect(run(entry("x4ChainedDirect"), { ...PROXY, directPort: 10809 })["inbounds"]).toHaveLength(2);
  });

  it.each([
    ["a fractional port", { socksPort: 1080.5 }],
    ["port 0", { socksPort: 0 }],
    ["a port past 65535", { httpPort: 70000 }],
    ["equal ports", { httpPort: 10808 }],
    ["a text port", { socksPort: "10808" as unknown as number }],
    ["an unknown log level", { logLevel: "verbose" }],
    ["metrics off loopback", { metricsListen: "0.0.0.0:10813" }],
    ["metrics with a bad port", { metricsListen: "127.0.0.1:99999" }],
    ["a bad direct port", { directPort: -1 }],
    ["a bad MTU", { mode: "tun", tun: { platform: "windows", blockDnsLeak: false, mtu: Number.NaN } }],
  ] as Array<[string, Partial<RunOptions>]>)("refuses %s", (_case, change) => {
    expect(buildRunConfig(server(entry("x1Full")), { ...PROXY, ...change }, HOSTS)).toEqual({ ok: false, error: INVALID_OPTIONS });
  });
});

describe("buildProbeConfig", () => {
  it("has one loopback SOCKS inbound, no logs, statistics, metrics or API", () => {
    const config = buildProbeConfig(server(entry("x7Api")), 0, HOSTS);
    expect(config["inbounds"]).toEqual([
      {
        tag: "socks",
        listen: "127.0.0.1",
        port: 0,
        protocol: "socks",
        settings: { udp: false, auth: "noauth" },
        sniffing: { enabled: true, destOverride: ["http", "tls"], routeOnly: true },
      },
    ]);
    expect(config["log"]).toEqual({ loglevel: "none", access: "none" });
    for (const key of ["stats", "metrics", "api", "remarks", "meta"]) expect(config).not.toHaveProperty(key);
  });
});
