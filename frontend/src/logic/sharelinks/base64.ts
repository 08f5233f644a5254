// Byte order marks are kept here; `utf8Text` drops one that opens the text, as decoding it whole would.
const utf8 = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
const BYTE_ORDER_MARK = "\xef\xbb\xbf";

/** Data in either alphabet (or both), then nothing but padding. */
const BASE64_TEXT = /^[A-Za-z0-9+/_-]*=*$/;
const URL_SAFE_CHARACTER = /[-_]/;

/**
 * Decoded bytes (one per character) as UTF-8 text; undefined when they are not valid UTF-8.
 * ASCII is its own UTF-8, and no byte below 0x80 is part of a longer sequence, so only the runs
 * of other bytes (the few non-ASCII characters of a name) go through the decoder.
 */
function utf8Text(binary: string): string | undefined {
  try {
    const text = binary.replace(/[\x80-\xff]+/g, (run) => {
      const bytes = new Uint8Array(run.length);
      for (let i = 0; i < run.length; i += 1) bytes[i] = run.charCodeAt(i);
      return utf8.decode(bytes);
    });
    return binary.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text;
  } catch {
    // not UTF-8
    return undefined;
  }
}

/**
 * Decodes Base64 text in either alphabet (standard or URL-safe), with or without trailing `=`,
 * ignoring white space. The bytes must be valid UTF-8. Returns undefined for anything else.
 */
export function decodeBase64Text(text: string): string | undefined {
  // The usual text has no white space and is checked as it is; other text once without it.
  let base64 = text;
  if (!BASE64_TEXT.test(base64)) {
    base64 = base64.replace(/\s+/g, "");
    if (!BASE64_TEXT.test(base64)) return undefined;
  }
  if (base64 === "") return undefined;
  // The browser's decoder gets the data without its padding, in the standard alphabet.
  const padding = base64.indexOf("=");
  const data = padding < 0 ? base64 : base64.slice(0, padding);
  if (data.length % 4 === 1) return undefined;
  return utf8Text(atob(URL_SAFE_CHARACTER.test(data) ? data.replace(/-/g, "+").replace(/_/g, "/") : data));
}
