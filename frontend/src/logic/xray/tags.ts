import { PROXY_PROTOCOLS } from "./constants";
import { asObject, ensureArray, isObject, objectsOf, type JsonObject } from "./json";

export function isProxyOutbound(outbound: JsonObject): boolean {
  return typeof outbound["protocol"] === "string" && PROXY_PROTOCOLS.has(outbound["protocol"]);
}

/** Among the proxy-protocol outbounds: the one tagged `proxy`, else the first. */
export function mainOutbound(config: JsonObject): JsonObject | undefined {
  const proxies = objectsOf(config["outbounds"]).filter(isProxyOutbound);
  return proxies.find((outbound) => outbound["tag"] === "proxy") ?? proxies[0];
}

export function outboundTags(config: JsonObject): Set<string> {
  const tags = new Set<string>();
  for (const outbound of objectsOf(config["outbounds"])) {
    if (typeof outbound["tag"] === "string") tags.add(outbound["tag"]);
  }
  return tags;
}

/** `base` when no outbound carries it, else the first free of `base-2`, `base-3`, ... */
export function uniqueTag(config: JsonObject, base: string): string {
  const taken = outboundTags(config);
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}-${n}`)) n += 1;
  return `${base}-${n}`;
}

/** A `freedom` outbound that neither redirects nor chains through another outbound. */
function isPlainFreedom(outbound: JsonObject): boolean {
  const settings = asObject(outbound["settings"]);
  const sockopt = asObject(asObject(outbound["streamSettings"])?.["sockopt"]);
  return (
    outbound["protocol"] === "freedom" &&
    settings?.["redirect"] === undefined &&
    outbound["proxySettings"] === undefined &&
    sockopt?.["dialerProxy"] === undefined
  );
}

/**
 * The tag of an outbound that leaves directly: `direct` when that is a plain freedom outbound
 * (appended when missing), else a new freedom outbound `direct-in-out[-n]`. Changes `config`.
 */
export function directOutboundTag(config: JsonObject): string {
  const outbounds = ensureArray(config, "outbounds");
  const direct = outbounds.find((item) => isObject(item) && item["tag"] === "direct");
  if (direct === undefined) {
    outbounds.push({ tag: "direct", protocol: "freedom" });
    return "direct";
  }
  if (isObject(direct) && isPlainFreedom(direct)) return "direct";
  const tag = uniqueTag(config, "direct-in-out");
  outbounds.push({ tag, protocol: "freedom" });
  return tag;
}

/** Tags of the `freedom` outbounds. */
export function freedomTags(config: JsonObject): Set<string> {
  const tags = new Set<string>();
  for (const outbound of objectsOf(config["outbounds"])) {
    if (outbound["protocol"] === "freedom" && typeof outbound["tag"] === "string") tags.add(outbound["tag"]);
  }
  return tags;
}
