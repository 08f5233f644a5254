import type { Lang } from "./translate";

// Russian plural forms: [one, few, many] (день, дня, дней).
export function russianPlural(n: number, forms: readonly [string, string, string]): string {
  const m = Math.abs(Math.trunc(n)) % 100;
  const k = m % 10;
  if (m >= 11 && m <= 19) return forms[2];
  if (k >= 2 && k <= 4) return forms[1];
  if (k === 1) return forms[0];
  return forms[2];
}

const WORDS = {
  day: { ru: ["день", "дня", "дней"], en: ["day", "days"] },
  server: { ru: ["сервер", "сервера", "серверов"], en: ["server", "servers"] },
} as const;

function countWord(word: keyof typeof WORDS, lang: Lang, n: number): string {
  if (lang === "ru") return russianPlural(n, WORDS[word].ru);
  return n === 1 ? WORDS[word].en[0] : WORDS[word].en[1];
}

export const dayWord = (lang: Lang, n: number) => countWord("day", lang, n);
export const serverWord = (lang: Lang, n: number) => countWord("server", lang, n);

// Days left on a subscription; null means it never ends.
export function daysLeftText(lang: Lang, days: number | null): string {
  if (days === null) return lang === "ru" ? "Бессрочно" : "No expiry";
  if (days < 0) return lang === "ru" ? "Истекла" : "Expired";
  if (days === 0) return lang === "ru" ? "Менее суток" : "Less than a day";
  return `${days} ${dayWord(lang, days)}`;
}

const UNITS = { ru: ["Б", "КБ", "МБ", "ГБ", "ТБ"], en: ["B", "KB", "MB", "GB", "TB"] } as const;

export function formatBytes(lang: Lang, bytes: number): string {
  const units = UNITS[lang];
  if (!Number.isFinite(bytes) || bytes <= 0) return `0 ${units[0]}`;
  // floor(log1024(bytes)), counted so that exact powers of 1024 never fall short by rounding
  let index = 0;
  while (index < units.length - 1 && bytes >= 1024 ** (index + 1)) index++;
  const value = bytes / 1024 ** index;
  let shown: string;
  if (index === 0 || value >= 100) shown = String(Math.round(value));
  else shown = value.toFixed(1).replace(/\.0$/, "");
  if (lang === "ru") shown = shown.replace(".", ",");
  return `${shown} ${units[index]}`;
}

export function formatSpeed(lang: Lang, bytesPerSecond: number): string {
  return `${formatBytes(lang, bytesPerSecond)}${lang === "ru" ? "/с" : "/s"}`;
}

// Day, full month name and year; the empty text for an invalid date (as from a damaged stored
// value), which the formatter would throw on.
export function formatDate(lang: Lang, date: Date): string {
  if (Number.isNaN(date.getTime())) return "";
  return new Intl.DateTimeFormat(lang === "ru" ? "ru-RU" : "en-GB", { day: "numeric", month: "long", year: "numeric" }).format(date);
}

// Hours:minutes:seconds of a running session; hours go on past 24.
export function sessionTimer(seconds: number): string {
  const total = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600))}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}
