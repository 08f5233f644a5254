import { isAlphanumeric, isDigit } from "./charCodes";

const HEX_GROUP = /^[0-9A-Fa-f]{1,4}$/;

const DOT = 0x2e;

/** A non-empty text of decimal digits and dots only. */
export function isDottedDigits(text: string): boolean {
  if (text === "") return false;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (!isDigit(code) && code !== DOT) return false;
  }
  return true;
}

/** Four decimal octets 0..255, without leading zeros. */
export function isIpv4(text: string): boolean {
  let octets = 0;
  let from = 0;
  while (from <= text.length) {
    let to = text.indexOf(".", from);
    if (to < 0) to = text.length;
    const digits = to - from;
    if (digits < 1 || digits > 3 || (digits > 1 && text.charCodeAt(from) === 0x30)) return false;
    let value = 0;
    for (let i = from; i < to; i += 1) {
      const code = text.charCodeAt(i);
      if (!isDigit(code)) return false;
      value = value * 10 + code - 0x30;
    }
    if (value > 255 || ++octets > 4) return false;
    from = to + 1;
  }
  return octets === 4;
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
  const end = text.endsWith(".") ? text.length - 1 : text.length;
  if (end === 0 || end > 253) return false;
  let labelStart = 0;
  for (let i = 0; i <= end; i += 1) {
    const code = i < end ? text.charCodeAt(i) : DOT;
    if (code === DOT) {
      const length = i - labelStart;
      if (length < 1 || length > 63 || text.charCodeAt(labelStart) === 0x2d || text.charCodeAt(i - 1) === 0x2d) return false;
      labelStart = i + 1;
    } else if (!isLabelCharacter(code)) {
      return false;
    }
  }
  return true;
}

/** Letters, digits, `_` and `-`. */
function isLabelCharacter(code: number): boolean {
  return isAlphanumeric(code) || code === 0x5f || code === 0x2d;
}

/**
 * Whether a link's host can name a server at all: an IPv4 literal, an IPv6 literal (bare or in
 * brackets), or a DNS name. Digits and dots alone must be a valid IPv4 address: the core would
 * otherwise look `203.0.113.410` up as a name that never resolves.
 */
export function isServerHost(host: string): boolean {
  if (host.startsWith("[") && host.endsWith("]")) return isIpv6(host.slice(1, -1));
  if (host.includes(":")) return isIpv6(host);
  if (isDottedDigits(host)) return isIpv4(host);
  return isDnsName(host);
}
