import { toCommandError } from "../bridge/answers";

// Texts the page owns for the connection: why a connect failed, start warnings, and a few notes.

export interface Bilingual {
  ru: string;
  en: string;
}

const UNKNOWN: Bilingual = {
  ru: "Не удалось подключиться. Перезапустите приложение и попробуйте снова.",
  en: "Could not connect. Restart the app and try again.",
};
const OTHER_VPN: Bilingual = { ru: "Отключите другие VPN и попробуйте снова.", en: "Disconnect other VPN apps and try again." };
const ZAPRET_FAILED: Bilingual = {
  ru: "Не удалось запустить Zapret. Отключите другие VPN и попробуйте снова.",
  en: "Could not start Zapret. Disconnect other VPN apps and try again.",
};

export const CONNECT_FAILURES: Readonly<Record<string, Bilingual>> = {
  cancelled: { ru: "Подключение отменено.", en: "Connection cancelled." },
  need_admin: { ru: "Нужны права администратора.", en: "Administrator rights required." },
  mode_busy: { ru: "Сначала отключите активное подключение.", en: "Disconnect first." },
  core_missing: { ru: "Переустановите приложение.", en: "Reinstall the app." },
  port_busy: {
    ru: "Закройте другой VPN или смените локальный порт в настройках.",
    en: "Close other VPN apps or change the local port in Settings.",
  },
  node_unreachable: {
    ru: "Сервер не отвечает. Выберите другой сервер.",
    en: "The server is not responding. Choose another server.",
  },
  tun_route_conflict: OTHER_VPN,
  tun_unreachable: OTHER_VPN,
  system_proxy_failed: { ru: "Не удалось включить системный прокси.", en: "Could not enable the system proxy." },
  zapret_conflict: {
    ru: "Закройте другие версии Zapret и отключите другие VPN.",
    en: "Close other Zapret instances and disconnect other VPN apps.",
  },
  zapret_profile: { ru: "Выберите другой профиль Zapret.", en: "Choose another Zapret profile." },
  zapret_download: {
    ru: "Не удалось загрузить Zapret. Проверьте интернет и попробуйте снова.",
    en: "Could not download Zapret. Check your internet connection and try again.",
  },
  zapret_unsupported: { ru: "Zapret доступен на Windows.", en: "Zapret is available on Windows." },
  zapret_failed: ZAPRET_FAILED,
  zapret_setup: ZAPRET_FAILED,
  unknown: UNKNOWN,
};

export const CONNECT_WARNINGS: Readonly<Record<string, Bilingual>> = {
  unchecked: { ru: "Подключено без проверки доступности сервера.", en: "Connected without checking server availability." },
  limited_services: {
    ru: "Некоторые сервисы недоступны. Проверьте их в диагностике.",
    en: "Some services are unavailable. See Diagnostics for their status.",
  },
  system_proxy_unavailable: { ru: "Не удалось включить системный прокси.", en: "Could not enable the system proxy." },
};

export const CHOOSE_APPS: Bilingual = {
  ru: "Выберите приложения в настройках или включите режим «Все».",
  en: "Select apps in Settings or switch to All.",
};
export const CONSENT_FAILED: Bilingual = {
  ru: "Не удалось сохранить согласие. Проверьте права на запись и повторите.",
  en: "Could not save consent. Check write access and retry.",
};
export const ALREADY_ADDED: Bilingual = { ru: "Эта подписка уже добавлена", en: "This subscription is already added" };

export function inLang(text: Bilingual, lang: string): string {
  return lang === "en" ? text.en : text.ru;
}

// A rejection of a start as its failure code: a known code, or `unknown` for anything else (a
// plain text, a builder failure, a code this page has no text for).
export function connectFailureCode(reason: unknown): string {
  const { code } = toCommandError(reason);
  return Object.hasOwn(CONNECT_FAILURES, code) ? code : "unknown";
}
