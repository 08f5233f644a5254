// Which expiry notification is due, once per day value and expiry date. Pure.
import { dayWord, expiryTextKeys, type Lang } from "../../i18n";
import { NOTIFIED_KEEP } from "../state/persisted";

export const EXPIRY_FIRST_MS = 3_000;
export const EXPIRY_PERIOD_MS = 21_600_000;
export const EXPIRY_WINDOW_DAYS = 3;

export interface ExpiryNotice {
  key: string;
  title: string;
  body: string;
  notified: string[];
}

export function expiryNotice(input: {
  profileId: string;
  expire: number | null | undefined;
  daysLeft: number | null;
  notified: readonly string[];
  lang: Lang;
  t: (key: string, values?: Record<string, string>) => string;
}): ExpiryNotice | null {
  const { daysLeft: days, expire } = input;
  if (expire == null || days === null || days > EXPIRY_WINDOW_DAYS) return null;
  const key = `expiry:${input.profileId}:${expire}:${days}`;
  if (input.notified.includes(key)) return null;
  const texts = expiryTextKeys(days);
  const dayText = days < 1 ? input.t("expiry_less_than_day") : `${days} ${dayWord(input.lang, days)}`;
  return {
    key,
    title: input.t(texts.title),
    body: input.t(texts.body, { days: dayText }),
    notified: [...input.notified, key].slice(-NOTIFIED_KEEP),
  };
}
