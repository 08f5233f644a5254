const utf8 = new TextDecoder("utf-8", { fatal: true });

const INVALID = -1;
const PADDING = -2;
const SPACE = -3;

/** Sextet of each ASCII character in either alphabet; padding, white space and anything else marked. */
const SEXTETS = (() => {
  const table = new Int8Array(128).fill(INVALID);
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (let i = 0; i < alphabet.length; i += 1) table[alphabet.charCodeAt(i)] = i;
  table[0x2b] = table[0x2d] = 62; // `+` and `-`
  table[0x2f] = table[0x5f] = 63; // `/` and `_`
  table[0x3d] = PADDING;
  for (const space of [0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20]) table[space] = SPACE;
  return table;
})();

/** The white space outside ASCII that `\s` matches. */
function isWideSpace(code: number): boolean {
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * Decodes Base64 text in either alphabet (standard or URL-safe), with or without trailing `=`,
 * ignoring white space. The bytes must be valid UTF-8. Returns undefined for anything else.
 */
export function decodeBase64Text(text: string): string | undefined {
  const bytes = new Uint8Array(Math.ceil((text.length * 3) / 4));
  let length = 0;
  let sextets = 0;
  let bits = 0;
  let padded = false;
  let any = false;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    const sextet = code < 128 ? (SEXTETS[code] ?? INVALID) : isWideSpace(code) ? SPACE : INVALID;
    if (sextet === SPACE) continue;
    any = true;
    if (sextet === PADDING) {
      padded = true;
      continue;
    }
    // A character outside both alphabets, or data after the padding.
    if (sextet === INVALID || padded) return undefined;
    bits = (bits << 6) | sextet;
    sextets += 1;
    if ((sextets & 3) === 0) {
      bytes[length++] = bits >>> 16;
      bytes[length++] = (bits >>> 8) & 0xff;
      bytes[length++] = bits & 0xff;
      bits = 0;
    }
  }
  if (!any) return undefined;
  // Left-over bits that make no whole byte are dropped, as the browser's decoder drops them.
  switch (sextets & 3) {
    case 1:
      return undefined;
    case 2:
      bytes[length++] = bits >>> 4;
      break;
    case 3:
      bytes[length++] = bits >>> 10;
      bytes[length++] = (bits >>> 2) & 0xff;
      break;
  }
  try {
    return utf8.decode(bytes.subarray(0, length));
  } catch {
    return undefined;
  }
}
