import type { Values } from "../i18n";

// The text lookup the components receive: the store's `t` in the current language.
export type Translate = (key: string, values?: Values) => string;
export type Lang = "ru" | "en";
export const inLang = (text: { ru: string; en: string }, lang: Lang) => (lang === "en" ? text.en : text.ru);
