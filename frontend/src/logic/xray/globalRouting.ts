import { isPrivateDestination } from "./constants";
import { asArray, asObject, isObject, stringsOf, type JsonObject } from "./json";
import { freedomTags } from "./tags";

/**
 * Global routing: everything goes through the VPN, so rules that send traffic to a `freedom`
 * outbound are dropped, except BitTorrent rules and rules whose every `ip`/`domain` entry is a
 * private destination. Balancer rules stay.
 */
export function applyGlobalRouting(config: JsonObject): void {
  const routing = asObject(config["routing"]);
  const rules = asArray(routing?.["rules"]);
  if (!routing || !rules) return;
  const freedom = freedomTags(config);
  routing["rules"] = rules.filter((rule) => {
    if (!isObject(rule)) return true;
    const target = rule["outboundTag"];
    if (typeof target !== "string" || !freedom.has(target)) return true;
    if (rule["balancerTag"] !== undefined) return true;
    if (stringsOf(rule["protocol"]).includes("bittorrent")) return true;
    const entries = [...(asArray(rule["ip"]) ?? []), ...(asArray(rule["domain"]) ?? [])];
    return entries.length > 0 && entries.every(isPrivateDestination);
  });
}
