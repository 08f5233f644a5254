// The system handler launches whatever a URL names, and some URLs come from the subscription
// provider. Only web pages and Telegram links may be opened.
const ALLOWED_PROTOCOLS = new Set(["https:", "tg:"]);

export function isOpenableUrl(url: string): boolean {
  if (typeof url !== "string") return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return ALLOWED_PROTOCOLS.has(parsed.protocol);
}

export const URL_NOT_ALLOWED = "url_not_allowed";
