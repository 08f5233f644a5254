// Links are read for every line of a subscription, so the readers test UTF-16 code units instead
// of matching regular expressions on pieces of text.

/** Whether a code unit is an ASCII decimal digit. */
export function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

/** Whether a code unit is an ASCII letter or digit. */
export function isAlphanumeric(code: number): boolean {
  return isDigit(code) || (code >= 0x41 && code <= 0x5a) || (code >= 0x61 && code <= 0x7a);
}

/** The first position of the code unit `code` in `text` within [start, end), or -1. */
export function indexBefore(text: string, code: number, start: number, end: number): number {
  for (let i = start; i < end; i += 1) if (text.charCodeAt(i) === code) return i;
  return -1;
}
