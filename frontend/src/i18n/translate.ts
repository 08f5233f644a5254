import type { TextKey } from "./texts";

export type Lang = "ru" | "en";
export type Dictionary = Readonly<Record<string, string>>;
export type Dictionaries = Readonly<Record<Lang, Dictionary>>;
export type Values = Readonly<Record<string, string | number>>;

function own(dict: Dictionary | undefined, key: string): string | undefined {
  return dict !== undefined && Object.hasOwn(dict, key) ? dict[key] : undefined;
}

// The text of `key` in `lang`, else in Russian, else the key itself; then the first occurrence of
// each named placeholder is replaced by its value, taken literally.
export function translate(dicts: Dictionaries, lang: string, key: string, values?: Values): string {
  const langDict = Object.hasOwn(dicts, lang) ? dicts[lang as Lang] : undefined;
  let text = own(langDict, key) ?? own(dicts.ru, key) ?? key;
  if (values) {
    for (const name of Object.keys(values)) {
      const value = String(values[name]);
      text = text.replace(`{${name}}`, () => value);
    }
  }
  return text;
}

// The text key for a subscription error code.
export function subscriptionErrorKey(dicts: Dictionaries, code: unknown): string {
  if (typeof code !== "string") return "err_generic";
  const key = `err_sub_${code}`;
  return own(dicts.ru, key) !== undefined ? key : "err_generic";
}

export function expiryTextKeys(daysLeft: number): { title: TextKey; body: TextKey } {
  if (daysLeft < 0) return { title: "notif_expired_title", body: "notif_expired_body" };
  if (daysLeft === 0) return { title: "notif_expiry_today_title", body: "notif_expiry_today_body" };
  return { title: "notif_expiry_title", body: "notif_expiry_body" };
}
