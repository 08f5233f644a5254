import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { buildConfig } from "../config/build";
import { dayWord, daysLeftText, formatBytes, formatDate, formatSpeed, serverWord, sessionTimer } from "./format";
import { en, expiryTextKeys, ru, subscriptionErrorKey, translate } from "./index";
import { translate as translateWith, type Dictionaries } from "./translate";

describe("dictionaries", () => {
  it("hold the same keys, each with a text in both languages", () => {
    expect(Object.keys(en).sort()).toEqual(Object.keys(ru).sort());
    for (const [key, text] of [...Object.entries(ru), ...Object.entries(en)]) {
      expect(text.trim(), key).not.toBe("");
    }
  });

  it("build the host texts from the build settings", () => {
    expect(ru.onb_placeholder).toBe(`https://${buildConfig.subscriptionHost}/…`);
    expect(en.onb_placeholder).toBe(`https://${buildConfig.subscriptionHost}/…`);
    expect(ru.err_desktop_sub_url).toContain(buildConfig.subscriptionHost);
    expect(en.err_desktop_sub_url).toContain(buildConfig.subscriptionHost);
  });

  it.each([
    ["status_connecting", "Подключение…", "Connecting…"],
    [
      "err_saved_state",
      "Не удалось открыть сохранённые настройки. Изменения в этом сеансе не сохранятся.",
      "Your saved settings could not be opened. Changes in this session will be temporary.",
    ],
    ["err_sub_hwid_missing", "Сервер не получил ID устройства. Обновите приложение.", "The server did not get this device’s ID. Update the app."],
    [
      "device_limit_paused",
      "Автопроверка на паузе. Удалите устройство в боте и нажмите «Повторить».",
      "Auto-check paused. Remove a device in the bot and press “Retry”.",
    ],
    [
      "topup_banner_body",
      "Осталось {left} из {total}. Докупите трафик в боте, чтобы VPN не отключился.",
      "{left} of {total} left. Buy more traffic in the bot to stay connected.",
    ],
    ["onb_title", "Добро пожаловать в Zelvik VPN", "Welcome to Zelvik VPN"],
    ["zapret_auto", "Zelvik · Автоподбор", "Zelvik · Auto-select"],
  ] as const)("%s has its exact texts", (key, ruText, enText) => {
    expect([ru[key], en[key]]).toEqual([ruText, enText]);
  });

  it("hold every text key the page code uses", () => {
    // Keys are used as translate(lang, "key") or t("key"); every such literal must be in the table.
    const used = new Set<string>();
    const walk = (dir: string) => {
      for (const name of readdirSync(dir)) {
        const path = join(dir, name);
        if (statSync(path).isDirectory()) walk(path);
        else if (/\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name)) {
          for (const m of readFileSync(path, "utf8").matchAll(/\b(?:translate\(\s*[\w.]+\s*,|\bt\()\s*["']([a-z][a-z0-9_]*)["']/g)) used.add(m[1]!);
        }
      }
    };
    walk(join(import.meta.dirname, ".."));
    expect([...used].filter((key) => !Object.hasOwn(ru, key))).toEqual([]);
  });
});

describe("translate", () => {
  const dicts: Dictionaries = { ru: { a: "А {x}", only_ru: "только", twice: "{n} и {n}" }, en: { a: "A {x}" } };

  it.each([
    ["en", "a", undefined, "A {x}"],
    ["en", "only_ru", undefined, "только"],
    ["de", "a", undefined, "А {x}"],
    ["en", "missing", undefined, "missing"],
    ["en", "constructor", undefined, "constructor"],
    ["__proto__", "toString", undefined, "toString"],
    ["ru", "twice", { n: 1 }, "1 и {n}"],
    ["en", "a", { x: "$& $1 $` $' $$" }, "A $& $1 $` $' $$"],
    ["en", "a", { y: "unused" }, "A {x}"],
  ])("%s %s %j gives %j", (lang, key, values, expected) => {
    expect(translateWith(dicts, lang, key, values)).toBe(expected);
  });

  it("fills the expiry body with the day text", () => {
    expect(translate("ru", "notif_expiry_body", { days: "2 дня" })).toBe("Осталось 2 дня. Продлите подписку в боте, чтобы VPN не отключился.");
    expect(translate("en", "upd_available", { version: "1.2.0" })).toBe("New version 1.2.0 is available");
  });
});

describe("key rules", () => {
  it.each([
    ["http", "err_sub_http"],
    ["network", "err_sub_network"],
    ["empty", "err_sub_empty"],
    ["expired", "err_sub_expired"],
    ["traffic_exhausted", "err_sub_traffic_exhausted"],
    ["hwid_missing", "err_sub_hwid_missing"],
    ["blocked", "err_sub_blocked"],
    ["teapot", "err_generic"],
    [undefined, "err_generic"],
    [null, "err_generic"],
    ["constructor", "err_generic"],
    ["__proto__", "err_generic"],
  ])("subscriptionErrorKey(%j) is %s", (code, key) => {
    expect(subscriptionErrorKey(code)).toBe(key);
  });

  it.each([
    [-1, "notif_expired_title", "notif_expired_body"],
    [0, "notif_expiry_today_title", "notif_expiry_today_body"],
    [3, "notif_expiry_title", "notif_expiry_body"],
  ])("expiryTextKeys(%d)", (days, title, body) => {
    expect(expiryTextKeys(days)).toEqual({ title, body });
  });
});

describe("formatting", () => {
  it.each([
    [0, "дней", "days", "серверов"],
    [1, "день", "day", "сервер"],
    [2, "дня", "days", "сервера"],
    [5, "дней", "days", "серверов"],
    [11, "дней", "days", "серверов"],
    [12, "дней", "days", "серверов"],
    [14, "дней", "days", "серверов"],
    [21, "день", "days", "сервер"],
    [22, "дня", "days", "сервера"],
    [25, "дней", "days", "серверов"],
    [111, "дней", "days", "серверов"],
    [112, "дней", "days", "серверов"],
    [-1, "день", "days", "сервер"],
  ])("%d: %s / %s", (n, ruDay, enDay, ruServer) => {
    expect([dayWord("ru", n), dayWord("en", n), serverWord("ru", n)]).toEqual([ruDay, enDay, ruServer]);
  });

  it.each([
    [null, "Бессрочно", "No expiry"],
    [-1, "Истекла", "Expired"],
    [0, "Менее суток", "Less than a day"],
    [1, "1 день", "1 day"],
    [3, "3 дня", "3 days"],
  ])("days left %j", (days, ruText, enText) => {
    expect([daysLeftText("ru", days), daysLeftText("en", days)]).toEqual([ruText, enText]);
  });

  it.each([
    [0, "0 Б", "0 B"],
    [-5, "0 Б", "0 B"],
    [NaN, "0 Б", "0 B"],
    [Infinity, "0 Б", "0 B"],
    [1, "1 Б", "1 B"],
    [1023, "1023 Б", "1023 B"],
    [1024, "1 КБ", "1 KB"],
    [1536, "1,5 КБ", "1.5 KB"],
    [102400, "100 КБ", "100 KB"],
    [153600, "150 КБ", "150 KB"],
    [1024 ** 4, "1 ТБ", "1 TB"],
    [1024 ** 5, "1024 ТБ", "1024 TB"],
  ])("size %d", (bytes, ruText, enText) => {
    expect([formatBytes("ru", bytes), formatBytes("en", bytes)]).toEqual([ruText, enText]);
  });

  it("writes speeds, dates and the session timer", () => {
    expect([formatSpeed("ru", 1536), formatSpeed("en", 1536)]).toEqual(["1,5 КБ/с", "1.5 KB/s"]);
    const date = new Date(2025, 2, 8);
    expect(formatDate("ru", date)).toBe("8 марта 2025 г.");
    expect(formatDate("en", date)).toBe("8 March 2025");
    expect(formatDate("en", new Date(9e18))).toBe("");
    expect([0, 59, 3600, 90000].map(sessionTimer)).toEqual(["00:00:00", "00:00:59", "01:00:00", "25:00:00"]);
  });
});
