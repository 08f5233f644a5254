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
  const outbound: JsonObject = { tag: "proxy", protocol, settings };
  if (streamSettings) outbound["streamSettings"] = streamSettings;
  return outbound;
}
