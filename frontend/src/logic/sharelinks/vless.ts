import { compact } from "../xray/json";
import { isVlessEncryption } from "./coreValues";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import type { LinkParts } from "./split";
import { streamSettingsFromParams } from "./stream";
import { safeUrlDecode } from "./urlDecode";
import { parsePort } from "./values";

/** `vless://id@host:port?query#name`; an `encryption` the core cannot read refuses the link. */
export function parseVless(parts: LinkParts): ParsedLink | undefined {
  const id = safeUrlDecode(parts.userPart ?? "");
  const port = parsePort(parts.portText);
  if (!id || !parts.host || !port) return undefined;
  const { query } = parts;
  const encryption = query.encryption || "none";
  if (!isVlessEncryption(encryption)) return undefined;
  const stream = streamSettingsFromParams(query, parts.host);
  if (!stream) return undefined;
  const user = compact({ id, encryption, flow: query.flow });
  const settings = { vnext: [{ address: parts.host, port, users: [user] }] };
  return {
    name: parts.fragment,
    protocol: "vless",
    address: parts.host,
    port,
    outbound: proxyOutbound("vless", settings, stream),
  };
}
