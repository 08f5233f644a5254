const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 16777619;
const BAR = 0x7c;
const COLON = 0x3a;
const HEX_DIGITS = Uint8Array.from("0123456789abcdef", (digit) => digit.charCodeAt(0));

/** The hash so far, continued over the UTF-16 code units of `text`. */
function continueHash(hash: number, text: string): number {
  let next = hash;
  for (let i = 0; i < text.length; i += 1) next = Math.imul(next ^ text.charCodeAt(i), FNV_PRIME);
  return next;
}

/** 32 bits as 8 lower-case hex digits, leading zeros kept. */
function hex8(hash: number): string {
  const digit = (shift: number) => HEX_DIGITS[(hash >>> shift) & 15] ?? 0;
  return String.fromCharCode(digit(28), digit(24), digit(20), digit(16), digit(12), digit(8), digit(4), digit(0));
}

/**
 * FNV-1a, 32-bit, over the UTF-16 code units of the text, as 8 lower-case hex digits.
 * Server ids, profile ids and notification keys are persisted, so this must stay bit-exact:
 * `Math.imul` keeps the product in 32 bits (a plain `*` loses bits past 2^53).
 */
export function identifierHash(text: string): string {
  return hex8(continueHash(FNV_OFFSET, text));
}

/**
 * The identifier hash of a server, `identifierHash` of `name|protocol|address:port` (an absent
 * address or port written as `undefined`), hashed piece by piece instead of joined first.
 */
export function serverIdentifier(name: string, protocol: string, address: string | undefined, port: number | undefined): string {
  let hash = Math.imul(continueHash(FNV_OFFSET, name) ^ BAR, FNV_PRIME);
  hash = Math.imul(continueHash(hash, protocol) ^ BAR, FNV_PRIME);
  hash = Math.imul(continueHash(hash, address ?? "undefined") ^ COLON, FNV_PRIME);
  return hex8(continueHash(hash, String(port)));
}
