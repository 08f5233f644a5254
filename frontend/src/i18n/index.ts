import { buildConfig } from "../config/build";
import { enTexts, ruTexts, type TextKey, type TextSettings } from "./texts";
import * as dictionaryRules from "./translate";
import type { Dictionaries, Values } from "./translate";

export * from "./format";
export type { Lang, Values } from "./translate";
export type { TextKey } from "./texts";

const settings: TextSettings = {
  subscriptionHost: buildConfig.subscriptionHost,
  telegramLinkHost: buildConfig.telegram.linkHost,
};

export const ru = ruTexts(settings);
export const en = enTexts(settings);
export const dictionaries: Dictionaries = { ru, en };

export function translate(lang: string, key: TextKey | (string & {}), values?: Values): string {
  return dictionaryRules.translate(dictionaries, lang, key, values);
}

export function subscriptionErrorKey(code: unknown): string {
  return dictionaryRules.subscriptionErrorKey(dictionaries, code);
}

export const expiryTextKeys = dictionaryRules.expiryTextKeys;
