import { BUILDER_INBOUND_TAGS } from "./constants";
import { asObject, objectsOf, stringsOf, type JsonObject } from "./json";

/** Tags of the configuration's own inbounds. */
export function inboundTags(config: JsonObject): Set<string> {
  return new Set(objectsOf(config["inbounds"]).flatMap((inbound) => stringsOf([inbound["tag"]])));
}

/**
 * The builders replace the server's inbounds, so rules that named them must name ours: each own
 * tag in a rule's `inboundTag` list becomes `socks`, `http`, `tun`; other tags stay; duplicates go.
 */
export function rewriteInboundTags(config: JsonObject, ownTags: ReadonlySet<string>): void {
  for (const rule of objectsOf(asObject(config["routing"])?.["rules"])) {
    const tags = rule["inboundTag"];
    if (!Array.isArray(tags)) continue;
    const rewritten = tags.flatMap((tag) => (typeof tag === "string" && ownTags.has(tag) ? [...BUILDER_INBOUND_TAGS] : [tag]));
    rule["inboundTag"] = [...new Set(rewritten)]; // the first of each, in order
  }
}
