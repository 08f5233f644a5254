import { describe, expect, it } from "vitest";
import { translate } from "../../i18n";
import { expiryNotice } from "./expiry";
import { TOOLTIP_MAX, trayLabels } from "./tray";
import { MAX_TIMER_MS, progressFraction, timerDelay, updateBanner, updateCard } from "./updates";

const t = (lang: "ru" | "en") => (key: string, values?: Record<string, string>) => translate(lang, key, values);
const update = { version: "1.3.0", currentVersion: "1.0.11" };
const DAY = 86_400_000;

describe("update card", () => {
  it.each([
    ["a snooze of another version does not hide", { version: "1.2.0", until: 2 * DAY }, "idle", true],
    ["a running snooze hides", { version: "1.3.0", until: 2 * DAY }, "idle", false],
    ["an ended snooze does not hide", { version: "1.3.0", until: DAY - 1 }, "idle", true],
    ["downloading shows through a snooze", { version: "1.3.0", until: 2 * DAY }, "downloading", true],
  ] as const)("%s", (_, snooze, phase, shown) => expect(updateBanner(update, snooze, phase, DAY) !== null).toBe(shown));

  it.each([
    [null, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [1.7, 1],
    [-0.2, 0],
    [0.456, 0.456],
  ])("progress %s reads as %s", (value, fraction) => expect(progressFraction(value)).toBe(fraction));

  it.each([
    ["idle", null, { versions: "Zelvik VPN 1.0.11 → 1.3.0" }, null],
    ["downloading", null, { key: "upd_downloading", percent: null }, { width: 35, indeterminate: true }],
    ["downloading", 0.456, { key: "upd_downloading", percent: 46 }, { width: 46, indeterminate: false }],
    ["installing", 1, { key: "upd_installing", percent: null }, { width: 100, indeterminate: false }],
  ] as const)("%s at %s", (phase, progress, line, bar) => expect(updateCard(update, phase, progress)).toMatchObject({ line, bar }));

  it.each([
    [-5, 0],
    [10_000, 10_000],
    [MAX_TIMER_MS + 1, MAX_TIMER_MS],
    [Number.POSITIVE_INFINITY, MAX_TIMER_MS],
  ])("a delay of %s ms waits %s ms", (ms, wait) => expect(timerDelay(ms)).toBe(wait));
});

describe("tray labels", () => {
  const base = { lang: "ru" as const, t: t("ru"), status: "connected", vpnMode: true, serverName: "Amsterdam", expiryDays: undefined };
  it.each([
    ["connected proxy with a server", {}, "Zelvik VPN — Подключено (Amsterdam)"],
    ["connected dpi has no server", { vpnMode: false }, "Zelvik VPN — Подключено"],
    ["disconnected", { status: "disconnected" }, "Zelvik VPN — Не подключено"],
    ["with the expiry line", { status: "disconnected", expiryDays: 2 }, "Zelvik VPN — Не подключено\nПодписка: 2 дня"],
    ["without expiry", { status: "disconnected", expiryDays: null }, "Zelvik VPN — Не подключено\nПодписка: Бессрочно"],
    ["a name with control characters", { serverName: "A\u0007B\nC" }, "Zelvik VPN — Подключено (A B C)"],
  ])("%s", (_, patch, tooltip) => expect(trayLabels({ ...base, ...patch }).tooltip).toBe(tooltip));

  it("keeps a long server name within the tray's limit and the expiry line whole", () => {
    const labels = trayLabels({ ...base, serverName: "x".repeat(300), expiryDays: 1 });
    expect(labels.tooltip.length).toBeLessThanOrEqual(TOOLTIP_MAX);
    expect(labels.tooltip.endsWith("\nПодписка: 1 день")).toBe(true);
  });

  it("names the actions in the current language", () => {
    expect(trayLabels({ ...base, lang: "en", t: t("en"), status: "disconnected" })).toEqual({
      connected: false,
      tooltip: "Zelvik VPN — Disconnected",
      toggle: "Connect",
      show: "Open Zelvik VPN",
      quit: translate("en", "tray_quit"),
    });
  });
});

describe("expiry notices", () => {
  const notice = (daysLeft: number | null, notified: string[] = []) =>
    expiryNotice({ profileId: "p1", expire: 1_900_000_000, daysLeft, notified, lang: "ru", t: t("ru") });
  it.each([
    [2, "Подписка скоро закончится", "Осталось 2 дня. Продлите подписку в боте, чтобы VPN не отключился."],
    [3, "Подписка скоро закончится", "Осталось 3 дня. Продлите подписку в боте, чтобы VPN не отключился."],
    [0, "Подписка закончится меньше чем через сутки", "Продлите подписку в боте, чтобы VPN не отключился."],
    [-1, "Подписка закончилась", "VPN больше не работает. Продлите подписку в боте — это займёт минуту."],
  ])("%i days left", (days, title, body) => expect(notice(days)).toMatchObject({ title, body, key: `expiry:p1:1900000000:${days}` }));

  it("sends nothing above three days, without expiry, or twice for one day value", () => {
    expect(notice(4)).toBeNull();
    expect(notice(null)).toBeNull();
    expect(notice(2, ["expiry:p1:1900000000:2"])).toBeNull();
  });

  it("keeps the last twenty keys", () => {
    const keys = Array.from({ length: 20 }, (_, i) => `k${i}`);
    const next = notice(1, keys)!.notified;
    expect(next).toHaveLength(20);
    expect(next[0]).toBe("k1");
    expect(next.at(-1)).toBe("expiry:p1:1900000000:1");
  });
});
