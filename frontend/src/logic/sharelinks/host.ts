const DOTTED_DIGITS = /^[\d.]+$/;
const OCTET = /^(?:0|[1-9]\d{0,2})$/;
const HEX_GROUP = /^[0-9A-Fa-f]{1,4}$/;
const LABEL = /^[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$/;

/** Four decimal octets 0..255, without leading zeros. */
export function isIpv4(text: string): boolean {
  const octets = text.split(".");
  return octets.length === 4 && octets.every((octet) => OCTET.test(octet) && Number(octet) <= 255);
}

/** Eight hexadecimal groups, one `::` standing for a run of zero groups, an IPv4 tail allowed; no zone. */
export function isIpv6(text: string): boolean {
  let body = text;
  let tailGroups = 0;
  const tail = body.slice(body.lastIndexOf(":") + 1);
  if (tail.includes(".")) {
    if (!isIpv4(tail)) return false;
    body = body.slice(0, body.length - tail.length);
    tailGroups = 2;
    if (body.endsWith(":") && !body.endsWith("::")) body = body.slice(0, -1);
  }
  const halves = body.split("::");
  if (halves.length > 2) return false;
  const groupsOf = (part: string): string[] => (part === "" ? [] : part.split(":"));
  const groups = halves.flatMap(groupsOf);
  if (!groups.every((group) => HEX_GROUP.test(group))) return false;
  const count = groups.length + tailGroups;
  return halves.length === 2 ? count <= 7 : count === 8;
}

/**
 * A DNS name as the core's resolver accepts it: dot-separated labels of 1 to 63 letters, digits,
 * `_` and `-` (not at either end of a label), at most 253 characters, one trailing dot allowed.
 */
function isDnsName(text: string): boolean {
  const name = text.endsWith(".") ? text.slice(0, -1) : text;
  return name.length > 0 && name.length <= 253 && name.split(".").every((label) => LABEL.test(label));
}

/**
 * Whether a link's host can name a server at all: an IPv4 literal, an IPv6 literal (bare or in
 * brackets), or a DNS name. Digits and dots alone must be a valid IPv4 address: the core would
 * otherwise look `203.0.113.410` up as a name that never resolves.
 */
export function isServerHost(host: string): boolean {
  if (host.startsWith("[") && host.endsWith("]")) return isIpv6(host.slice(1, -1));
  if (host.includes(":")) return isIpv6(host);
  if (DOTTED_DIGITS.test(host)) return isIpv4(host);
  return isDnsName(host);
}
