import type { JsonObject } from "../xray/json";

/** A share link read into an Xray outbound tagged `proxy`. */
export interface ParsedLink {
  /** Decoded fragment (display name); possibly empty. */
  name: string;
  protocol: string;
  address: string;
  port: number;
  outbound: JsonObject;
}

export function proxyOutbound(protocol: string, settings: JsonObject, streamSettings?: JsonObject): JsonObject {
  return streamSettings ? { tag: "proxy", protocol, settings, streamSettings } : { tag: "proxy", protocol, settings };
}
