import { describe, expect, it } from "vitest";
import type { JsonObject } from "./json";
import { directOutboundTag, mainOutbound, uniqueTag } from "./tags";

const withOutbounds = (...outbounds: JsonObject[]): JsonObject => ({ outbounds });
const vless = (tag?: string): JsonObject => ({ ...(tag ? { tag } : {}), protocol: "vless", settings: {} });

describe("mainOutbound", () => {
  it.each([
    ["the proxy-protocol outbound tagged proxy", withOutbounds(vless("a"), vless("proxy")), "proxy"],
    ["else the first proxy-protocol outbound", withOutbounds({ tag: "direct", protocol: "freedom" }, vless("a"), vless("b")), "a"],
    ["never a freedom outbound tagged proxy", withOutbounds({ tag: "proxy", protocol: "freedom" }, vless("x")), "x"],
  ])("picks %s", (_case, config, tag) => {
    expect(mainOutbound(config)?.["tag"]).toBe(tag);
  });

  it("finds none without a proxy protocol", () => {
    expect(mainOutbound(withOutbounds({ tag: "direct", protocol: "freedom" }))).toBeUndefined();
    expect(mainOutbound({})).toBeUndefined();
  });
});

describe("uniqueTag", () => {
  it.each([
    [[], "zelvik-proxy"],
    [["zelvik-proxy"], "zelvik-proxy-2"],
    [["zelvik-proxy", "zelvik-proxy-2"], "zelvik-proxy-3"],
  ])("with %j taken gives %s", (taken, expected) => {
    expect(uniqueTag(withOutbounds(...taken.map((tag) => vless(tag))), "zelvik-proxy")).toBe(expected);
  });
});

describe("directOutboundTag", () => {
  it.each([
    ["no direct outbound", [], "direct", 1],
    ["a plain freedom direct", [{ tag: "direct", protocol: "freedom", settings: {} }], "direct", 1],
    ["a redirecting direct", [{ tag: "direct", protocol: "freedom", settings: { redirect: "1.1.1.1:53" } }], "direct-in-out", 2],
    ["a chained direct", [{ tag: "direct", protocol: "freedom", proxySettings: { tag: "x" } }], "direct-in-out", 2],
    ["a dialer-proxy direct", [{ tag: "direct", protocol: "freedom", streamSettings: { sockopt: { dialerProxy: "frag" } } }], "direct-in-out", 2],
    ["a direct that is no freedom", [{ tag: "direct", protocol: "blackhole" }], "direct-in-out", 2],
    [
      "a redirecting direct with direct-in-out taken",
      [
        { tag: "direct", protocol: "freedom", settings: { redirect: "x" } },
        { tag: "direct-in-out", protocol: "blackhole" },
      ],
      "direct-in-out-2",
      3,
    ],
  ])("%s → %s", (_case, outbounds, tag, count) => {
    const config = withOutbounds(...(outbounds as JsonObject[]));
    expect(directOutboundTag(config)).toBe(tag);
    const list = config["outbounds"] as JsonObject[];
    expect(list).toHaveLength(count);
    expect(list.find((o) => o["tag"] === tag)?.["protocol"]).toBe("freedom");
  });
});
