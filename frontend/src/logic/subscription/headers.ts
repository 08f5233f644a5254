import { decodeBase64Text } from "../sharelinks";
import type { Pools, SubscriptionMeta, Usage } from "./types";

// What the page sends with a subscription request, and what it reads from the answer's headers.

export type HeaderMap = Record<string, string | string[]>;

export interface DeviceHeaders {
  hwid?: string;
  os?: string;
  osVersion?: string;
  model?: string;
}

export const USER_AGENT_TEMPLATE = "RirezuDIZ/{version} (Windows)";

// In this order; the native side passes them on only to the subscription host.
export function requestHeaders(device: DeviceHeaders | null, version: string, lang: string): Record<string, string> {
  return {
    "User-Agent": USER_AGENT_TEMPLATE.replace("{version}", version || "1.0.0"),
    Accept: "*/*",
    "x-hwid": device?.hwid || "unknown",
    "x-device-os": device?.os || "Windows",
    "x-ver-os": device?.osVersion || "",
    "x-device-model": device?.model || "PC",
    "Accept-Language": lang === "ru" ? "ru-RU,ru;q=0.9,en;q=0.8" : "en-US,en;q=0.9",
  };
}

// A header by name in any case, its first value when given as a list.
function rawHeader(headers: HeaderMap | undefined, name: string): string | undefined {
  if (!headers) return undefined;
  for (const key of Object.keys(headers)) {
    if (key.toLowerCase() !== name) continue;
    const value: unknown = headers[key];
    const first: unknown = Array.isArray(value) ? value[0] : value;
    return typeof first === "string" ? first : undefined;
  }
  return undefined;
}

// Trimmed; empty counts as absent; `base64:` texts are decoded (absent when that fails).
export function headerText(headers: HeaderMap | undefined, name: string): string | undefined {
  const text = rawHeader(headers, name)?.trim();
  if (!text) return undefined;
  if (/^base64:/i.test(text)) {
    const decoded = decodeBase64Text(text.slice(7))?.trim();
    return decoded ? decoded : undefined;
  }
  return text;
}

function flag(headers: HeaderMap | undefined, name: string): boolean {
  return rawHeader(headers, name)?.trim().toLowerCase() === "true";
}

/** The last moment a JavaScript date can hold, in Unix seconds. */
const LAST_DATE_SECONDS = 8.64e12;

/**
 * An expiry in Unix seconds as an end date: none for 0 or less, and none past the last moment a
 * date can hold (shown, it would be no date at all).
 */
export function endDate(expire: number): number | null {
  return expire > 0 && expire <= LAST_DATE_SECONDS ? expire : null;
}

export function parseUsage(value: string | undefined): Usage | undefined {
  if (value === undefined) return undefined;
  const found: Record<string, number> = {};
  for (const piece of value.split(/[;,]/)) {
    const eq = piece.indexOf("=");
    if (eq < 0) continue;
    const key = piece.slice(0, eq).trim().toLowerCase();
    const text = piece.slice(eq + 1).trim();
    const number = Number(text);
    if (!key || !text || !Number.isFinite(number)) continue;
    found[key] = number;
  }
  if (Object.keys(found).length === 0) return undefined;
  const amount = (key: string) => Math.max(0, found[key] ?? 0);
  let expire = found.expire ?? 0;
  if (expire > 1e11) expire = Math.trunc(expire / 1000);
  return { upload: amount("upload"), download: amount("download"), total: amount("total"), expire: endDate(expire) };
}

export function parsePools(value: string | undefined): Pools | undefined {
  if (value === undefined || value.length > 72) return undefined;
  const match = /^1;(\d+);(\d+);(\d+);(\d+)$/.exec(value);
  if (!match) return undefined;
  const [a, b, c, d] = match.slice(1).map(Number) as [number, number, number, number];
  if (![a, b, c, d].every(Number.isSafeInteger)) return undefined;
  return { regular: { used: a, total: b }, white: { used: c, total: d } };
}

// Support and web-page links: a text with a scheme stays; `@name` is a Telegram user; anything
// else is taken as an https address. Which schemes may be opened is decided when opening.
export function normaliseLink(text: string, telegramLinkHost: string): string {
  if (/^[A-Za-z][A-Za-z0-9+.-]*:\/\//.test(text) || /^tg:\/\//i.test(text)) return text;
  if (text.startsWith("@")) return `https://${telegramLinkHost}/${text.slice(1)}`;
  return `https://${text.replace(/^\/+/, "")}`;
}

function positiveNumber(text: string | undefined): number | undefined {
  if (text === undefined) return undefined;
  const n = Number(text);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}

export function readMeta(headers: HeaderMap | undefined, telegramLinkHost: string): SubscriptionMeta {
  const meta: SubscriptionMeta = {};
  const title = headerText(headers, "profile-title");
  if (title !== undefined) meta.title = title;
  const usage = parseUsage(headerText(headers, "subscription-userinfo"));
  if (usage) meta.usage = usage;
  const pools = parsePools(headerText(headers, "x-zelvik-traffic"));
  if (pools) meta.pools = pools;
  const announce = headerText(headers, "announce") ?? headerText(headers, "x-announce") ?? headerText(headers, "x-sub-announce");
  if (announce !== undefined) meta.announce = announce;
  const support = headerText(headers, "support-url");
  if (support !== undefined) meta.supportUrl = normaliseLink(support, telegramLinkHost);
  const web = headerText(headers, "profile-web-page-url");
  if (web !== undefined) meta.webPageUrl = normaliseLink(web, telegramLinkHost);
  const interval = positiveNumber(headerText(headers, "profile-update-interval"));
  if (interval !== undefined) meta.updateIntervalHours = interval;
  const refill = headerText(headers, "subscription-refill-date");
  if (refill !== undefined) meta.refillDate = positiveNumber(refill) ?? null;
  meta.hwidActive = flag(headers, "x-hwid-active");
  meta.hwidNotSupported = flag(headers, "x-hwid-not-supported");
  meta.hwidMaxDevicesReached = flag(headers, "x-hwid-max-devices-reached") || (!meta.hwidNotSupported && flag(headers, "x-hwid-limit"));
  meta.hwidLimitReached = meta.hwidMaxDevicesReached;
  return meta;
}

export function isHtmlContentType(headers: HeaderMap | undefined): boolean {
  return (rawHeader(headers, "content-type") ?? "").toLowerCase().includes("text/html");
}
