import { indexBefore, isAlphanumeric } from "./charCodes";
import { parseQuery, type LinkQuery } from "./query";
import { safeUrlDecode } from "./urlDecode";

/** A share link cut into its parts, before any scheme-specific reading. */
export interface LinkParts {
  /** Lower-cased scheme. */
  scheme: string;
  /** Text after `user@`, up to the path; not decoded. */
  hostPort: string;
  /** Host without brackets around an IPv6 literal; not decoded. */
  host: string;
  /** The text after the host's `:`, or the empty text. */
  portText: string;
  /** What precedes the last `@` of the authority, not decoded; undefined without an `@`. */
  userPart: string | undefined;
  path: string;
  query: Readonly<LinkQuery>;
  /** Decoded fragment; the empty text when there is none. */
  fragment: string;
}

/**
 * Length of the scheme of a link that starts with letters and digits followed by `://`; 0 when
 * the text does not start that way. Leading white space is not skipped.
 */
export function schemeLength(text: string): number {
  let end = 0;
  while (end < text.length && isAlphanumeric(text.charCodeAt(end))) end += 1;
  return end > 0 && text.startsWith("://", end) ? end : 0;
}

/**
 * Splits a link: the fragment follows the first `#`, the query the first `?` before it, the path
 * starts at the first `/` before that, and the user part precedes the last `@` of what remains.
 * With `pathAfterUser`, the path instead starts at the first `/` after the last `@`, so that a
 * user part in standard Base64 (which may contain `/`) stays whole.
 */
export function splitLink(text: string, pathAfterUser = false): LinkParts | undefined {
  const link = text.trim();
  const schemeEnd = schemeLength(link);
  if (schemeEnd === 0) return undefined;
  const scheme = link.slice(0, schemeEnd).toLowerCase();
  // The parts are found as positions in `link`; [start, end) is what is left to split.
  const start = schemeEnd + 3;
  let end = link.length;

  let fragment = "";
  const hash = link.indexOf("#", start);
  if (hash >= 0) {
    fragment = safeUrlDecode(link.slice(hash + 1));
    end = hash;
  }
  let queryText = "";
  const question = link.indexOf("?", start);
  if (question >= 0 && question < end) {
    queryText = link.slice(question + 1, end);
    end = question;
  }
  const lastAt = pathAfterUser ? lastIndexBefore(link, "@", start, end) : -1;
  const slash = indexBefore(link, 0x2f, lastAt >= 0 ? lastAt + 1 : start, end);
  const authorityEnd = slash >= 0 ? slash : end;
  const path = link.slice(authorityEnd, end);

  const at = lastIndexBefore(link, "@", start, authorityEnd);
  const userPart = at >= 0 ? link.slice(start, at) : undefined;
  const hostPort = link.slice(at >= 0 ? at + 1 : start, authorityEnd);
  const { host, portText } = splitHostPort(hostPort);

  return { scheme, hostPort, host, portText, userPart, path, query: parseQuery(queryText), fragment };
}

/** The last position of `search` in `text` within [start, end), or -1. */
function lastIndexBefore(text: string, search: string, start: number, end: number): number {
  if (end <= start) return -1;
  const found = text.lastIndexOf(search, end - 1);
  return found >= start ? found : -1;
}

/** `[v6]:port`, `host:port` (last `:`), or a bare host. Brackets are removed from the host. */
export function splitHostPort(text: string): { host: string; portText: string } {
  if (text.startsWith("[")) {
    const close = text.indexOf("]");
    if (close < 0) return { host: text, portText: "" };
    const after = text.slice(close + 1);
    return { host: text.slice(1, close), portText: after.startsWith(":") ? after.slice(1) : "" };
  }
  const colon = text.lastIndexOf(":");
  if (colon < 0) return { host: text, portText: "" };
  return { host: text.slice(0, colon), portText: text.slice(colon + 1) };
}
