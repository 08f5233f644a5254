import type { JsonObject } from "../xray/json";
import { decodeBase64Text } from "./base64";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import type { LinkParts } from "./split";
import { streamSettingsFromParams } from "./stream";
import { safeUrlDecode } from "./urlDecode";
import { parsePort } from "./values";

/**
 * `user:pass`, plain or Base64; a text without `:` that is not Base64 is a user without password.
 * An empty user name (as in Base64 of `:`) gives no user: the proxy is used without authentication.
 */
function credentials(userPart: string | undefined): { user: string; pass: string } | undefined {
  if (userPart === undefined) return undefined;
  let text = safeUrlDecode(userPart);
  if (!text.includes(":")) {
    const decoded = decodeBase64Text(text);
    if (decoded?.includes(":")) text = decoded;
  }
  const colon = text.indexOf(":");
  const user = colon < 0 ? { user: text, pass: "" } : { user: text.slice(0, colon), pass: text.slice(colon + 1) };
  return user.user === "" ? undefined : user;
}

/** `socks://`, `socks5://`, `http://`, `https://` proxies; `https` adds TLS with `sni`. */
export function parseSocksOrHttp(parts: LinkParts): ParsedLink | undefined {
  const port = parsePort(parts.portText);
  if (!parts.host || !port) return undefined;
  const protocol = parts.scheme.startsWith("http") ? "http" : "socks";
  const server: JsonObject = { address: parts.host, port };
  const user = credentials(parts.userPart);
  if (user) server["users"] = [user];
  const stream = parts.scheme === "https" ? streamSettingsFromParams({ security: "tls", sni: parts.query.sniText }, parts.host) : undefined;
  return {
    name: parts.fragment,
    protocol,
    address: parts.host,
    port,
    outbound: proxyOutbound(protocol, { servers: [server] }, stream),
  };
}
