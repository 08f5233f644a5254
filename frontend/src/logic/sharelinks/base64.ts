// Byte order marks are kept here; `utf8Text` drops one that opens the text, as decoding it whole would.
const utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const BYTE_ORDER_MARK = "\xef\xbb\xbf";

const DATA = 0;
const PADDING = 2;
const SPACE = 3;
const INVALID = 4;

/** What each ASCII character is in Base64 text of either alphabet. */
const KINDS = (() => {
  const table = new Uint8Array(128).fill(INVALID);
  const standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (let i = 0; i < standard.length; i += 1) table[standard.charCodeAt(i)] = DATA;
  table[0x2d] = table[0x5f] = DATA; // `-` and `_`, of the URL-safe alphabet
  table[0x3d] = PADDING;
  for (const space of [0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x20]) table[space] = SPACE;
  return table;
})();

/** White space, looked up only for characters outside ASCII. */
const SPACE_PATTERN = /\s/;

/** Text without white space: either alphabet (or both), nothing but padding after it. */
const UNSPACED_TEXT = /^[A-Za-z0-9+/_-]+=*$/;
const URL_SAFE_CHARACTER = /[-_]/;

/**
 * Decoded bytes (one per character) as UTF-8 text; undefined when they are not valid UTF-8.
 * ASCII is its own UTF-8, and no byte below 0x80 is part of a longer sequence, so only the runs
 * of other bytes (the few non-ASCII characters of a name) go through the decoder.
 */
function utf8Text(binary: string): string | undefined {
  const runs = /[\x80-\xff]+/g;
  let run = runs.exec(binary);
  if (run === null) return binary;
  let text = "";
  let copied = 0;
  do {
    const bytes = new Uint8Array(run[0].length);
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = run[0].charCodeAt(i);
    let decoded: string;
    try {
      decoded = utf8.decode(bytes);
    } catch {
      return undefined;
    }
    text += binary.slice(copied, run.index) + decoded;
    copied = run.index + bytes.length;
    run = runs.exec(binary);
  } while (run !== null);
  text += binary.slice(copied);
  return binary.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
}

/**
 * Decodes Base64 text in either alphabet (standard or URL-safe), with or without trailing `=`,
 * ignoring white space. The bytes must be valid UTF-8. Returns undefined for anything else.
 */
export function decodeBase64Text(text: string): string | undefined {
  // The usual text goes to the browser's decoder without its padding, in the standard alphabet.
  if (UNSPACED_TEXT.test(text)) {
    const padding = text.indexOf("=");
    if ((padding < 0 ? text.length : padding) % 4 === 1) return undefined;
    const data = padding < 0 ? text : text.slice(0, padding);
    return utf8Text(atob(URL_SAFE_CHARACTER.test(data) ? data.replace(/-/g, "+").replace(/_/g, "/") : data));
  }
  // Anything else is checked character by character, and cleaned before decoding.
  let sextets = 0;
  let padded = false;
  let any = false;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    const kind = code < 128 ? (KINDS[code] ?? INVALID) : SPACE_PATTERN.test(text.charAt(i)) ? SPACE : INVALID;
    if (kind === SPACE) continue;
    any = true;
    if (kind === PADDING) {
      padded = true;
      continue;
    }
    // A character outside both alphabets, or data after the padding.
    if (kind === INVALID || padded) return undefined;
    sextets += 1;
  }
  if (!any || sextets % 4 === 1) return undefined;
  const body = text
    .replace(/\s+|=+/g, "")
    .replace(/-/g, "+")
    .replace(/_/g, "/");
  return utf8Text(atob(body));
}
