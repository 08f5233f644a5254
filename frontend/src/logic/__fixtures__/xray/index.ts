import type { RoutingHosts } from "../../xray/constants";
import type { JsonObject } from "../../xray/json";
import x1 from "./x1-full.json";
import x10 from "./x10-flat.json";
import x2 from "./x2-balanced.json";
import x3 from "./x3-video.json";
import x4 from "./x4-chained-direct.json";
import x5 from "./x5-wireguard.json";
import x6 from "./x6-placeholders.json";
import x7 from "./x7-api.json";
import x8 from "./x8-tags-taken.json";
import x9 from "./x9-dns-out.json";

/** Probe and video hosts the routing fixtures are written for. */
export const HOSTS: RoutingHosts = { probeHosts: ["static.probe.test", "portal.probe.test"], videoDomain: "video.test" };

const asEntry = (value: unknown): JsonObject => value as JsonObject;

/** Xray JSON entries as subscriptions serve them, by case name. */
export const ENTRIES: Record<string, JsonObject> = {
  x1Full: asEntry(x1),
  x2Balanced: asEntry(x2),
  x3Video: asEntry(x3),
  x4ChainedDirect: asEntry(x4),
  x5Wireguard: asEntry(x5),
  x6OnlyFreedom: asEntry(x6[0]),
  x6ZeroUuid: asEntry(x6[1]),
  x7Api: asEntry(x7),
  x8TagsTaken: asEntry(x8),
  x9DnsOutReused: asEntry(x9[0]),
  x9DnsOutTaken: asEntry(x9[1]),
  x10Flat: asEntry(x10),
};

export function entry(name: string): JsonObject {
  const found = ENTRIES[name];
  if (!found) throw new Error(`no fixture ${name}`);
  return structuredClone(found);
}
