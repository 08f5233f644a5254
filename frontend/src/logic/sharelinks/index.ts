/**
 * Share links: recognising them and reading them into Xray outbounds.
 * Nothing here throws; a link that cannot be read yields undefined.
 */
import { isServerHost } from "./host";
import { parseHysteria2 } from "./hysteria2";
import type { ParsedLink } from "./parsedLink";
import { parseSocksOrHttp } from "./socks";
import { schemeLength, splitLink, type LinkParts } from "./split";
import { parseSs } from "./ss";
import { parseTrojan } from "./trojan";
import { parseVless } from "./vless";
import { parseVmess } from "./vmess";

export type { ParsedLink } from "./parsedLink";
export type { LinkParams } from "./params";
export { decodeBase64Text } from "./base64";
export { safeUrlDecode } from "./urlDecode";
export { streamSettingsFromParams } from "./stream";

const SPLIT_PARSERS = new Map<string, (parts: LinkParts) => ParsedLink | undefined>([
  ["vless", parseVless],
  ["trojan", parseTrojan],
  ["hysteria2", parseHysteria2],
  ["hy2", parseHysteria2],
  ["socks", parseSocksOrHttp],
  ["socks5", parseSocksOrHttp],
  ["http", parseSocksOrHttp],
  ["https", parseSocksOrHttp],
]);
const WHOLE_TEXT_PARSERS = new Map<string, (text: string) => ParsedLink | undefined>([
  ["vmess", parseVmess],
  ["ss", parseSs],
]);

function schemeOf(text: string): string | undefined {
  const link = text.trim();
  const length = schemeLength(link);
  return length > 0 ? link.slice(0, length).toLowerCase() : undefined;
}

/** Whether a text starts with one of the supported share-link schemes (any case). */
export function isShareLink(text: string): boolean {
  const scheme = schemeOf(text);
  return scheme !== undefined && (SPLIT_PARSERS.has(scheme) || WHOLE_TEXT_PARSERS.has(scheme));
}

function parseByScheme(text: string): ParsedLink | undefined {
  const scheme = schemeOf(text);
  if (scheme === undefined) return undefined;
  const whole = WHOLE_TEXT_PARSERS.get(scheme);
  if (whole) return whole(text);
  const parser = SPLIT_PARSERS.get(scheme);
  const parts = parser ? splitLink(text) : undefined;
  return parser && parts ? parser(parts) : undefined;
}

/**
 * Reads a share link into an outbound tagged `proxy`; undefined when it is not a usable link,
 * including one whose host is no IP address or DNS name.
 */
export function parseShareLink(text: string): ParsedLink | undefined {
  try {
    const link = parseByScheme(text);
    return link && isServerHost(link.address) ? link : undefined;
  } catch {
    return undefined;
  }
}
