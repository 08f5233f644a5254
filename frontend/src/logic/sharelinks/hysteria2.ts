import { compact, type JsonObject } from "../xray/json";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import type { LinkParts } from "./split";
import { serverNameFor } from "./stream";
import { safeUrlDecode } from "./urlDecode";
import { parseList, parsePort } from "./values";

/** Link port, else `mport`, else 443. A port that is given but invalid refuses the link (0). */
function hysteriaPort(parts: LinkParts): number {
  if (parts.portText !== "") return parsePort(parts.portText);
  const mport = parts.query.mport;
  if (mport !== undefined && mport !== "") return parsePort(mport);
  return 443;
}

/** `hysteria2://auth@host:port/?query#name` (also `hy2://`). */
export function parseHysteria2(parts: LinkParts): ParsedLink | undefined {
  const port = hysteriaPort(parts);
  if (!parts.host || !port) return undefined;
  const { query } = parts;
  const alpn = parseList(query.alpn);
  const stream: JsonObject = {
    network: "hysteria",
    hysteriaSettings: { version: 2, auth: safeUrlDecode(parts.userPart ?? "") },
    security: "tls",
    tlsSettings: compact({
      serverName: serverNameFor(query.sni, undefined, parts.host),
      alpn: alpn.length > 0 ? alpn : ["h3"],
      allowInsecure: query.allowInsecure ? true : undefined,
      pinnedPeerCertSha256: query.pinSHA256,
    }),
  };
  const obfsPassword = query.obfsPassword;
  if (query.obfs === "salamander" && obfsPassword) {
    stream["finalmask"] = { udp: [{ type: "salamander", settings: { password: obfsPassword } }] };
  }
  const settings = { version: 2, address: parts.host, port };
  return {
    name: parts.fragment,
    protocol: "hysteria",
    address: parts.host,
    port,
    outbound: proxyOutbound("hysteria", settings, stream),
  };
}
