import { indexBefore } from "./charCodes";
import type { LinkParams } from "./params";
import { safeUrlDecode } from "./urlDecode";
import { parseFlag } from "./values";

/**
 * The query values a share link is read by, decoded, in one object of one shape per link; a key
 * no reader looks at is not kept. It is also the link's parameters for the stream settings:
 * `network` is `type`, else `network`; `sni` is `sni`, else `peer`; `allowInsecure` is whether
 * `allowInsecure` or `insecure` is `1` or `true` (any case).
 */
export class LinkQuery implements LinkParams {
  network: string | undefined;
  security: string | undefined;
  sni: string | undefined;
  fp: string | undefined;
  alpn: string | undefined;
  allowInsecure = false;
  pbk: string | undefined;
  sid: string | undefined;
  spx: string | undefined;
  pqv: string | undefined;
  ech: string | undefined;
  host: string | undefined;
  path: string | undefined;
  headerType: string | undefined;
  serviceName: string | undefined;
  mode: string | undefined;
  authority: string | undefined;
  extra: string | undefined;
  seed: string | undefined;
  encryption: string | undefined;
  flow: string | undefined;
  mport: string | undefined;
  pinSHA256: string | undefined;
  obfs: string | undefined;
  /** `obfs-password`. */
  obfsPassword: string | undefined;
  plugin: string | undefined;
  // The values behind `network`, `sni` and `allowInsecure`, as the link gives them.
  typeText: string | undefined;
  networkText: string | undefined;
  sniText: string | undefined;
  peerText: string | undefined;
  allowInsecureText: string | undefined;
  insecureText: string | undefined;
}

/** Keeps `value` under `key` when a reader looks at that key; a later duplicate wins. */
// prettier-ignore
function keep(query: LinkQuery, key: string, value: string): void {
  // A switch compares the key with each name; a keyed store would first look the text up.
  switch (key) {
    case "type": query.typeText = value; break;
    case "network": query.networkText = value; break;
    case "security": query.security = value; break;
    case "sni": query.sniText = value; break;
    case "peer": query.peerText = value; break;
    case "fp": query.fp = value; break;
    case "alpn": query.alpn = value; break;
    case "allowInsecure": query.allowInsecureText = value; break;
    case "insecure": query.insecureText = value; break;
    case "pbk": query.pbk = value; break;
    case "sid": query.sid = value; break;
    case "spx": query.spx = value; break;
    case "pqv": query.pqv = value; break;
    case "ech": query.ech = value; break;
    case "host": query.host = value; break;
    case "path": query.path = value; break;
    case "headerType": query.headerType = value; break;
    case "serviceName": query.serviceName = value; break;
    case "mode": query.mode = value; break;
    case "authority": query.authority = value; break;
    case "extra": query.extra = value; break;
    case "seed": query.seed = value; break;
    case "encryption": query.encryption = value; break;
    case "flow": query.flow = value; break;
    case "mport": query.mport = value; break;
    case "pinSHA256": query.pinSHA256 = value; break;
    case "obfs": query.obfs = value; break;
    case "obfs-password": query.obfsPassword = value; break;
    case "plugin": query.plugin = value; break;
  }
}

function same(text: string): string {
  return text;
}

/** The first of two values that is present and not empty. */
function firstOf(value: string | undefined, other: string | undefined): string | undefined {
  return value !== undefined && value !== "" ? value : other !== undefined && other !== "" ? other : undefined;
}

/**
 * Query pairs split on `&`; keys and values percent-decoded (never `+` to space); a pair without
 * `=` has the empty value; a later duplicate wins. A key left with an `amp;` prefix by an
 * HTML-escaped `&amp;` separator is read without it.
 */
export function parseQuery(text: string): LinkQuery {
  const query = new LinkQuery();
  // Most queries have no escape at all: then no key or value needs decoding.
  const decode = text.includes("%") ? safeUrlDecode : same;
  let from = 0;
  while (from < text.length) {
    const amp = text.indexOf("&", from);
    const to = amp >= 0 ? amp : text.length;
    if (to > from) {
      const eq = indexBefore(text, 0x3d, from, to);
      const keyEnd = eq >= 0 ? eq : to;
      let key = decode(text.slice(from, keyEnd));
      if (key.startsWith("amp;")) key = key.slice(4);
      keep(query, key, keyEnd < to ? decode(text.slice(keyEnd + 1, to)) : "");
    }
    from = to + 1;
  }
  query.network = firstOf(query.typeText, query.networkText);
  query.sni = firstOf(query.sniText, query.peerText);
  query.allowInsecure = parseFlag(query.allowInsecureText) || parseFlag(query.insecureText);
  return query;
}
