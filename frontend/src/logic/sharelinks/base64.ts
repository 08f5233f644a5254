const utf8 = new TextDecoder("utf-8", { fatal: true });

const DATA = 0;
const URL_SAFE = 1;
const PADDING = 2;
const SPACE = 3;
const INVALID = 4;

/** What each ASCII character is in Base64 text of either alphabet. */
const KINDS = (() => {
  const table = new Uint8Array(128).fill(INVALID);
  const standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (let i = 0; i < standard.length; i += 1) table[standard.charCodeAt(i)] = DATA;
  table[0x2d] = table[0x5f] = URL_SAFE; // `-` and `_`
  table[0x3d] = PADDING;
  for (const space of [0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20]) table[space] = SPACE;
  return table;
})();

/** White space, looked up only for characters outside ASCII. */
const SPACE_PATTERN = /\s/;

function isAscii(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) if (text.charCodeAt(i) > 0x7f) return false;
  return true;
}

/**
 * Decodes Base64 text in either alphabet (standard or URL-safe), with or without trailing `=`,
 * ignoring white space. The bytes must be valid UTF-8. Returns undefined for anything else.
 */
export function decodeBase64Text(text: string): string | undefined {
  // One pass checks the text; the usual text (standard alphabet, no white space) then goes to
  // the browser's decoder as it is, without its padding.
  let sextets = 0;
  let dataEnd = 0;
  let padded = false;
  let any = false;
  let standard = true;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    const kind = code < 128 ? (KINDS[code] ?? INVALID) : SPACE_PATTERN.test(text.charAt(i)) ? SPACE : INVALID;
    if (kind === SPACE) {
      standard = false;
      continue;
    }
    any = true;
    if (kind === PADDING) {
      padded = true;
      continue;
    }
    // A character outside both alphabets, or data after the padding.
    if (kind === INVALID || padded) return undefined;
    if (kind === URL_SAFE) standard = false;
    sextets += 1;
    dataEnd = i + 1;
  }
  if (!any || sextets % 4 === 1) return undefined;
  const body = standard
    ? text.slice(0, dataEnd)
    : text
        .replace(/\s+|=+/g, "")
        .replace(/-/g, "+")
        .replace(/_/g, "/");
  const binary = atob(body);
  // ASCII is its own UTF-8.
  if (isAscii(binary)) return binary;
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  try {
    return utf8.decode(bytes);
  } catch {
    return undefined;
  }
}
