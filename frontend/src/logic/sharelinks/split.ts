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
  query: ReadonlyMap<string, string>;
  /** Decoded fragment; the empty text when there is none. */
  fragment: string;
}

const SCHEME = /^([A-Za-z0-9]+):\/\/([\s\S]*)$/;

/**
 * Splits a link: the fragment follows the first `#`, the query the first `?` before it, the path
 * starts at the first `/` before that, and the user part precedes the last `@` of what remains.
 * With `pathAfterUser`, the path instead starts at the first `/` after the last `@`, so that a
 * user part in standard Base64 (which may contain `/`) stays whole.
 */
export function splitLink(text: string, pathAfterUser = false): LinkParts | undefined {
  const match = SCHEME.exec(text.trim());
  if (!match) return undefined;
  const scheme = (match[1] ?? "").toLowerCase();
  let rest = match[2] ?? "";

  let fragment = "";
  const hash = rest.indexOf("#");
  if (hash >= 0) {
    fragment = safeUrlDecode(rest.slice(hash + 1));
    rest = rest.slice(0, hash);
  }
  let queryText = "";
  const question = rest.indexOf("?");
  if (question >= 0) {
    queryText = rest.slice(question + 1);
    rest = rest.slice(0, question);
  }
  const pathFrom = pathAfterUser ? rest.lastIndexOf("@") + 1 : 0;
  const slash = rest.indexOf("/", pathFrom);
  const path = slash >= 0 ? rest.slice(slash) : "";
  const authority = slash >= 0 ? rest.slice(0, slash) : rest;

  const at = authority.lastIndexOf("@");
  const userPart = at >= 0 ? authority.slice(0, at) : undefined;
  const hostPort = at >= 0 ? authority.slice(at + 1) : authority;
  const { host, portText } = splitHostPort(hostPort);

  return { scheme, hostPort, host, portText, userPart, path, query: parseQuery(queryText), fragment };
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

/**
 * Query pairs split on `&`; keys and values percent-decoded (never `+` to space); a pair without
 * `=` has the empty value; a later duplicate wins. A key left with an `amp;` prefix by an
 * HTML-escaped `&amp;` separator is read without it.
 */
export function parseQuery(text: string): Map<string, string> {
  const query = new Map<string, string>();
  for (const pair of text.split("&")) {
    if (pair === "") continue;
    const eq = pair.indexOf("=");
    let key = safeUrlDecode(eq >= 0 ? pair.slice(0, eq) : pair);
    if (key.startsWith("amp;")) key = key.slice(4);
    query.set(key, eq >= 0 ? safeUrlDecode(pair.slice(eq + 1)) : "");
  }
  return query;
}
