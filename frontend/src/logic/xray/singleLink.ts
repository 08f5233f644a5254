import { defaultDns } from "./constants";
import type { JsonObject } from "./json";

/** A value frozen through and through: the sections every share-link server shares. */
function frozen<T>(value: T): T {
  if (typeof value === "object" && value !== null) {
    for (const item of Object.values(value)) frozen(item);
    Object.freeze(value);
  }
  return value;
}

function linkSniffing(): JsonObject {
  return { enabled: true, destOverride: ["http", "tls", "quic"] };
}

/** Rules of a share-link server: private and (with `ruDirect`) Russian destinations leave directly. */
function directRules(ruDirect: boolean): JsonObject[] {
  const matchers: JsonObject[] = [{ ip: ["geoip:private"] }, { domain: ["geosite:private"] }];
  if (ruDirect) {
    matchers.push({ domain: ["geosite:category-ru", "domain:ru", "domain:xn--p1ai"] }, { ip: ["geoip:ru"] });
  }
  return matchers.map((matcher) => ({ type: "field", ...matcher, outboundTag: "direct" }));
}

interface SharedSections {
  log: JsonObject;
  dns: JsonObject;
  routing: JsonObject;
  inbounds: JsonObject[];
  direct: JsonObject;
  block: JsonObject;
}

function sharedSections(ruDirect: boolean): SharedSections {
  return frozen<SharedSections>({
    log: { loglevel: "warning" },
    dns: defaultDns(),
    routing: { domainStrategy: "IPIfNonMatch", rules: directRules(ruDirect) },
    inbounds: [
      { tag: "socks", listen: "127.0.0.1", port: 10808, protocol: "socks", settings: { udp: true, auth: "noauth" }, sniffing: linkSniffing() },
      { tag: "http", listen: "127.0.0.1", port: 10809, protocol: "http", settings: {}, sniffing: linkSniffing() },
    ],
    direct: { tag: "direct", protocol: "freedom" },
    block: { tag: "block", protocol: "blackhole" },
  });
}

const WITH_RU_DIRECT = sharedSections(true);
const WITHOUT_RU_DIRECT = sharedSections(false);

/**
 * The complete configuration behind a server that came from a share link, named by `remarks`
 * when given. It takes over the outbound (tagged `proxy`) without copying it. Every section but
 * `outbounds` and the outbound itself is shared by all such configurations and frozen (and so are
 * some parts of the outbound: see the share-link readers): the builders copy a configuration
 * before they change it, and nothing else may.
 */
export function singleLinkConfig(outbound: JsonObject, ruDirect = true, remarks?: string): JsonObject {
  const shared = ruDirect ? WITH_RU_DIRECT : WITHOUT_RU_DIRECT;
  const proxy = outbound["tag"] === "proxy" ? outbound : { ...outbound, tag: "proxy" };
  const { log, dns, routing, inbounds } = shared;
  const outbounds = [proxy, shared.direct, shared.block];
  // One literal each: every field is then stored in the object itself.
  return remarks === undefined ? { log, dns, routing, inbounds, outbounds } : { remarks, log, dns, routing, inbounds, outbounds };
}
