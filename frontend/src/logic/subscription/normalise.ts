import { buildConfig } from "../../config/build";
import { safeUrlDecode } from "../sharelinks";
import { failWith, subscriptionError, succeed, type Outcome } from "./types";

// Which texts the page accepts as a subscription address.

const DEEP_LINK = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/(?:add|import|install-config|install-sub|subscription|sub)(?:[/?]|$)\/?(.*)$/is;
const HTTP_PREFIX = /^https?:/i;
const HTTP_URL = /^https?:\/\//i;
const KEY = /^[A-Za-z0-9_-]{6,64}$/;
const HOST_PATH = /^(?:[A-Za-z0-9-]+\.)+[A-Za-z0-9-]+(?::\d+)?\/\S*$/;
const MAX_URL = 4096;

const invalid = (message?: string) => failWith<string>(subscriptionError("invalid_url", message ? { message } : {}));

// The payload of a deep link (`rirezudiz://add/<url>`, `x://import?url=<url>`, `…://sub?<key>`).
function fromDeepLink(text: string): string {
  const match = DEEP_LINK.exec(text);
  if (!match) return text;
  let rest = match[1] ?? "";
  rest = rest.replace(/^\?/, "").replace(/^url=/i, "");
  if (HTTP_URL.test(rest)) return rest;
  const amp = rest.indexOf("&");
  return safeUrlDecode(amp >= 0 ? rest.slice(0, amp) : rest).trim();
}

export function hostOnly(defaultHost: string): string {
  return defaultHost
    .trim()
    .replace(/^[A-Za-z][A-Za-z0-9+.-]*:\/\//, "")
    .replace(/\/+$/, "");
}

// A pasted text, deep link or bare key as a URL; the generic rules only.
export function normaliseSubscriptionInput(input: string, defaultHost: string): Outcome<string> {
  let text = input.trim();
  if (!HTTP_PREFIX.test(text)) text = fromDeepLink(text);
  if (!HTTP_URL.test(text)) {
    if (KEY.test(text)) text = `https://${hostOnly(defaultHost)}/${text}`;
    else if (HOST_PATH.test(text)) text = `https://${text}`;
    else return invalid("Ссылка должна начинаться с https://");
  }
  if (!URL.canParse(text)) return invalid();
  return succeed(new URL(text).href);
}

// The desktop rule: https on exactly the subscription host, no port, no user, a real path, at
// most 4096 characters. URL parsing quietly turns `\` into `/` and drops tabs and line breaks,
// so those are refused on the raw text first.
export function checkDesktopSubscriptionUrl(input: string, subscriptionHost: string = buildConfig.subscriptionHost): Outcome<string> {
  const refused = invalid("HTTPS subscription URL required");
  const normalised = normaliseSubscriptionInput(input, subscriptionHost);
  if (!normalised.ok) return normalised;
  const raw = input.trim();
  if (/[\s\\]/.test(raw) || /[\s\\]/.test(normalised.value)) return refused;
  const url = new URL(normalised.value);
  const host = hostOnly(subscriptionHost).toLowerCase();
  if (url.protocol !== "https:" || url.hostname !== host || url.port !== "") return refused;
  if (url.username !== "" || url.password !== "") return refused;
  if (url.pathname.replace(/\//g, "") === "") return refused;
  if (url.href.length > MAX_URL) return refused;
  return succeed(url.href);
}

// `rirezudiz://sub/…` and `rirezudiz://sub?…` are older forms of `rirezudiz://add…`.
export function rewriteSubLink(link: string, scheme: string): string {
  const prefix = new RegExp(`^${scheme}://sub(?=[/?])`, "i");
  return link.replace(prefix, `${scheme}://add`);
}

// The URL for display: scheme, host and the first and last characters of the path, which holds
// the subscription key.
export function maskSubscriptionUrl(url: string): string {
  if (!URL.canParse(url)) return "•••";
  const parsed = new URL(url);
  const path = parsed.pathname.replace(/^\/+/, "");
  const shown = path.length > 8 ? `${path.slice(0, 3)}•••${path.slice(-2)}` : "•••";
  return `${parsed.protocol}//${parsed.host}/${shown}`;
}
