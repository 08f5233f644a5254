import type { TextKey, Values } from "../i18n";
import { inLang, type Bilingual } from "./connectTexts";

// A text kept by where it comes from, so that it reads in the language shown now: a text key with
// its values, a text of the page in both languages, or a message that came as it is.
export type TextSource = { key: TextKey | (string & {}); values?: Values } | { text: Bilingual } | { message: string };

export function readText(source: TextSource, t: (key: TextKey | (string & {}), values?: Values) => string, lang: string): string {
  if ("key" in source) return t(source.key, source.values);
  if ("text" in source) return inLang(source.text, lang);
  return source.message;
}

// A text composed from several parts, made once for each language.
export function inBoth(compose: (lang: "ru" | "en") => string): { text: Bilingual } {
  return { text: { ru: compose("ru"), en: compose("en") } };
}
