import type { JsonObject } from "../xray/json";
import { decodeBase64Text } from "./base64";
import { shadowsocksMethod } from "./coreValues";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import { splitHostPort, splitLink, type LinkParts } from "./split";
import { safeUrlDecode } from "./urlDecode";
import { parsePort } from "./values";

/** The stream settings of every Shadowsocks link, shared and frozen as the fixed sections of `singleLinkConfig` are. */
const TCP_STREAM: JsonObject = Object.freeze({ network: "tcp" });

interface SsServer {
  method: string;
  password: string;
  host: string;
  port: number;
}

function splitMethod(text: string): { method: string; password: string } | undefined {
  const colon = text.indexOf(":");
  if (colon < 0) return undefined;
  return { method: text.slice(0, colon), password: text.slice(colon + 1) };
}

/** SIP002: `method:password` plain or Base64 in the user part, host and port in the clear. */
function fromUserPart(userPart: string, parts: LinkParts): SsServer | undefined {
  let credentials = safeUrlDecode(userPart);
  if (!credentials.includes(":")) credentials = decodeBase64Text(credentials) ?? "";
  const pair = splitMethod(credentials);
  const port = parsePort(parts.portText);
  if (!pair || !parts.host || !port) return undefined;
  return { ...pair, host: parts.host, port };
}

/** The older form: `BASE64(method:password@host:port)`. */
function fromWholeBase64(text: string): SsServer | undefined {
  const decoded = decodeBase64Text(safeUrlDecode(text));
  if (decoded === undefined) return undefined;
  const at = decoded.lastIndexOf("@");
  if (at < 0) return undefined;
  const pair = splitMethod(decoded.slice(0, at));
  const { host, portText } = splitHostPort(decoded.slice(at + 1));
  const port = parsePort(portText);
  if (!pair || !host || !port || !/^\d+$/.test(portText)) return undefined;
  return { ...pair, host, port };
}

function serverOf(parts: LinkParts, pathAfterUser: boolean): SsServer | undefined {
  if (parts.userPart !== undefined) return fromUserPart(parts.userPart, parts);
  // Without an `@`, the older form's Base64 may itself contain `/`: then it is the whole text
  // before the query, not only the text before the first `/`.
  return fromWholeBase64(pathAfterUser ? parts.hostPort + parts.path : parts.hostPort);
}

/**
 * `ss://` links. The plain split cuts at the first `/`, which standard Base64 may contain, so a
 * link that yields nothing that way is read again with the path starting after the last `@`.
 * A link with a non-empty `plugin` is refused (plugins are not supported), and so is one whose
 * method is not a cipher of the core (the old stream ciphers such as `aes-256-cfb`).
 */
export function parseSs(text: string): ParsedLink | undefined {
  for (const pathAfterUser of [false, true]) {
    const parts = splitLink(text, pathAfterUser);
    if (!parts) return undefined;
    if (parts.query.plugin) return undefined;
    const server = serverOf(parts, pathAfterUser);
    const method = server && shadowsocksMethod(server.method);
    if (!server || !method) continue;
    const settings = { servers: [{ address: server.host, port: server.port, method, password: server.password }] };
    return {
      name: parts.fragment,
      protocol: "shadowsocks",
      address: server.host,
      port: server.port,
      outbound: proxyOutbound("shadowsocks", settings, TCP_STREAM),
    };
  }
  return undefined;
}
