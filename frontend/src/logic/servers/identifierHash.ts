/**
 * FNV-1a, 32-bit, over the UTF-16 code units of the text, as 8 lower-case hex digits.
 * Server ids, profile ids and notification keys are persisted, so this must stay bit-exact:
 * `Math.imul` keeps the product in 32 bits (a plain `*` loses bits past 2^53).
 */
export function identifierHash(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}
