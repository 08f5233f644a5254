const BASE64_CHARS = /^[A-Za-z0-9+/\-_=]+$/;
const utf8 = new TextDecoder("utf-8", { fatal: true });

/**
 * Decodes Base64 text in either alphabet (standard or URL-safe), with or without trailing `=`,
 * ignoring white space. The bytes must be valid UTF-8. Returns undefined for anything else.
 */
export function decodeBase64Text(text: string): string | undefined {
  let body = text.replace(/\s+/g, "");
  if (body === "" || !BASE64_CHARS.test(body)) return undefined;
  body = body.replace(/-/g, "+").replace(/_/g, "/").replace(/=+$/, "");
  if (body.length % 4 === 1) return undefined;
  body += "=".repeat((4 - (body.length % 4)) % 4);
  try {
    const binary = atob(body);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return utf8.decode(bytes);
  } catch {
    return undefined;
  }
}
