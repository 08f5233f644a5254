/**
 * Percent-decoding that leaves `+` alone and returns the input unchanged when it is malformed.
 * (`URLSearchParams` would turn `+` into a space and break passwords and Base64 keys.)
 */
export function safeUrlDecode(text: string): string {
  if (!text.includes("%")) return text;
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
