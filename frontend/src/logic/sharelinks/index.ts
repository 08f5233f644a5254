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

type Reader = (text: string) => ParsedLink | undefined;

function afterSplit(parser: (parts: LinkParts) => ParsedLink | undefined): Reader {
  return (text) => {
    const parts = splitLink(text);
    return parts && parser(parts);
  };
}

const READ_VLESS = afterSplit(parseVless);
const READ_TROJAN = afterSplit(parseTrojan);
const READ_HYSTERIA2 = afterSplit(parseHysteria2);
const READ_SOCKS_OR_HTTP = afterSplit(parseSocksOrHttp);

/** The reader of a lower-cased scheme, if it is supported. */
// prettier-ignore
function readerOf(scheme: string): Reader | undefined {
  // A switch compares the scheme with each name; a keyed look-up would first hash the new text.
  switch (scheme) {
    case "vless": return READ_VLESS;
    case "vmess": return parseVmess;
    case "trojan": return READ_TROJAN;
    case "ss": return parseSs;
    case "hysteria2": case "hy2": return READ_HYSTERIA2;
    case "socks": case "socks5": case "http": case "https": return READ_SOCKS_OR_HTTP;
    default: return undefined;
  }
}

function schemeOf(text: string): string | undefined {
  const link = text.trim();
  const length = schemeLength(link);
  return length > 0 ? link.slice(0, length).toLowerCase() : undefined;
}

/** Whether a text starts with one of the supported share-link schemes (any case). */
export function isShareLink(text: string): boolean {
  const scheme = schemeOf(text);
  return scheme !== undefined && readerOf(scheme) !== undefined;
}

function parseByScheme(text: string): ParsedLink | undefined {
  const scheme = schemeOf(text);
  return scheme === undefined ? undefined : readerOf(scheme)?.(text);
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
