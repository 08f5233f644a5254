import { compact } from "../xray/json";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import type { LinkParts } from "./split";
import { streamSettingsFromParams } from "./stream";
import { safeUrlDecode } from "./urlDecode";
import { parsePort } from "./values";

/** `trojan://password@host:port?query#name`; security defaults to TLS. */
export function parseTrojan(parts: LinkParts): ParsedLink | undefined {
  const password = safeUrlDecode(parts.userPart ?? "");
  const port = parsePort(parts.portText);
  if (!password || !parts.host || !port) return undefined;
  const { query } = parts;
  const server = compact({ address: parts.host, port, password, flow: query.flow });
  const stream = streamSettingsFromParams(query, parts.host, "tls");
  if (!stream) return undefined;
  return {
    name: parts.fragment,
    protocol: "trojan",
    address: parts.host,
    port,
    outbound: proxyOutbound("trojan", { servers: [server] }, stream),
  };
}
