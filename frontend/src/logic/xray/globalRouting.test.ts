import { describe, expect, it } from "vitest";
import { applyGlobalRouting } from "./globalRouting";
import type { JsonObject } from "./json";

const OUTBOUNDS = [
  { tag: "proxy", protocol: "vless" },
  { tag: "direct", protocol: "freedom" },
  { tag: "block", protocol: "blackhole" },
];

function keeps(rule: JsonObject): boolean {
  const config: JsonObject = { outbounds: OUTBOUNDS, routing: { rules: [rule] } };
  applyGlobalRouting(config);
  return ((config["routing"] as JsonObject)["rules"] as unknown[]).length === 1;
}

describe("applyGlobalRouting", () => {
  it.each([
    ["bittorrent to direct", { protocol: ["bittorrent"], outboundTag: "direct" }],
    ["private ranges to direct", { ip: ["geoip:private", "192.168.0.0/16", "172.20.0.0/16", "10.0.0.0/8"], outboundTag: "direct" }],
    ["private domains to direct", { domain: ["geosite:private", "localhost"], outboundTag: "direct" }],
    ["a balancer rule", { network: "tcp,udp", balancerTag: "auto" }],
    ["a rule to the proxy", { domain: ["geosite:category-ru"], outboundTag: "proxy" }],
    ["a rule to block", { domain: ["geosite:category-ads-all"], outboundTag: "block" }],
  ])("keeps %s", (_case, rule) => {
    expect(keeps({ type: "field", ...rule })).toBe(true);
  });

  it.each([
    ["geosite:category-ru to direct", { domain: ["geosite:category-ru"], outboundTag: "direct" }],
    ["a mix of private and public entries", { ip: ["geoip:private", "geoip:ru"], outboundTag: "direct" }],
    ["172.32.x, outside the private block", { ip: ["172.32.0.0/16"], outboundTag: "direct" }],
    ["a direct rule without ip or domain", { port: "443", outboundTag: "direct" }],
  ])("drops %s", (_case, rule) => {
    expect(keeps({ type: "field", ...rule })).toBe(false);
  });
});
