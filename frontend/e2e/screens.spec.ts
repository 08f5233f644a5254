import { expect, test, type Page } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";
import { csp, ok, root, screenshot, screensNative, SERVER_NAMES, SUB_URL, type NativeOptions } from "./support/screensNative";

// The frame and the home page, clicked through as a person would, against a scripted native side.

let host: ScriptedHost;
let native: ReturnType<typeof screensNative>;
const start = async (options: NativeOptions = {}) => {
  native = screensNative(options);
  host = await startScriptedHost({ root, csp, script: (cmd, args) => native.script(cmd, args) });
};
test.afterEach(async () => {
  await host?.close();
});

const calls = (cmd: string) => host.calls.filter((c) => c.cmd === cmd);
const nav = (page: Page, name: RegExp) => page.getByRole("navigation").getByRole("button", { name });
const connect = (page: Page) => page.getByTestId("connect-button");

async function open(page: Page, size = { width: 1040, height: 680 }) {
  await page.setViewportSize(size);
  await page.goto(host.url);
  await expect(page.getByRole("navigation")).toBeVisible();
}

async function importOnHome(page: Page) {
  const input = page.getByRole("textbox", { name: "https://127.0.0.1/…" });
  await input.fill(SUB_URL);
  await input.press("Enter");
  await expect(page.getByTestId("server-line")).toContainText("Amsterdam");
}

// How long the page waits after a change before it writes its state.
const PERSIST_DELAY_MS = 300;

async function switchLanguage(page: Page, lang: "ru" | "en") {
  // The page writes its state once changes have been quiet for its persist delay: wait until
  // longer than that has passed both since this call (a change made just before it) and since the
  // page's last write, then leave the page, so that no write it still has pending lands after the
  // edit.
  const called = Date.now();
  const quiet = () => Date.now() - Math.max(called, native.writtenAt) > PERSIST_DELAY_MS + 200;
  await expect.poll(() => native.state !== null && quiet(), { intervals: [50] }).toBe(true);
  await page.goto("about:blank");
  const state = JSON.parse(native.state ?? "{}") as { settings?: Record<string, unknown> };
  native.state = JSON.stringify({ ...state, settings: { ...state.settings, lang } });
  await page.goto(host.url);
  await expect(page.getByRole("navigation")).toBeVisible();
}

test("import, choose a server, connect and disconnect on the home page; screenshots in both languages", async ({ page }) => {
  let release: () => void = () => {};
  await start({
    overrides: {
      core_start: () =>
        new Promise((resolve) => {
          release = () => resolve(ok({ running: true, mode: "proxy", startedAt: Date.now(), warning: null }));
        }),
      core_stop: () => ok(),
      core_traffic: () => ok({ up: 2048, down: 65_536 }),
      probe_current: () => ok(73),
    },
  });
  await open(page);
  await expect(page.getByTestId("onboarding")).toBeVisible();
  await expect(page.getByTestId("status")).toHaveCount(0);
  await screenshot(page, "home-onboarding-ru");
  await importOnHome(page);
  await expect(page.getByTestId("status")).toHaveText("Не подключено");
  await screenshot(page, "home-ru");

  // The server line leads to the servers page; a row there chooses the server.
  await page.getByTestId("server-line").click();
  await expect(nav(page, /Серверы/)).toHaveAttribute("aria-current", "page");
  await page.getByText("Frankfurt").first().click();
  await nav(page, /Главная/).click();
  await expect(page.getByTestId("server-line")).toContainText("Frankfurt");

  await connect(page).click();
  await expect(page.getByTestId("status")).toHaveText("Подключение…");
  await expect(connect(page)).toBeDisabled();
  release();
  await expect(page.getByTestId("status")).toHaveText("Подключено");
  expect(calls("core_start")).toHaveLength(1);
  expect(calls("core_start")[0]!.args).toMatchObject({ mode: "proxy", socksPort: 10808, systemProxy: true, skipCheck: false });
  await expect(page.getByTestId("stat-download")).toBeVisible();
  await expect.poll(() => calls("set_tray").at(-1)?.args).toMatchObject({ labels: { connected: true, tooltip: "Zelvik VPN — Подключено (Frankfurt)" } });
  await screenshot(page, "home-connected-ru");

  await connect(page).click();
  await expect(page.getByTestId("status")).toHaveText("Не подключено");
  expect(calls("core_stop").at(-1)?.args).toEqual({ reconnecting: false });
  await expect.poll(() => calls("set_tray").at(-1)?.args).toMatchObject({ labels: { connected: false, toggle: "Подключить" } });

  await switchLanguage(page, "en");
  await expect(page.getByTestId("status")).toHaveText("Disconnected");
  await expect.poll(() => calls("set_tray").at(-1)?.args).toMatchObject({ labels: { tooltip: "Zelvik VPN — Disconnected", show: "Open Zelvik VPN" } });
  await screenshot(page, "home-en");
  for (const [name, pageName] of [
    ["servers", /Servers/],
    ["telegram", /Telegram/],
    ["diagnostics", /Diagnostics/],
    ["settings", /Settings/],
  ] as const) {
    await nav(page, pageName).click();
    await screenshot(page, `${name}-en`);
  }
  await switchLanguage(page, "ru");
  for (const [name, pageName] of [
    ["servers", /Серверы/],
    ["telegram", /Telegram/],
    ["diagnostics", /Диагностика/],
    ["settings", /Настройки/],
  ] as const) {
    await nav(page, pageName).click();
    await screenshot(page, `${name}-ru`);
  }
});

test("a wide window turns the home page into a dashboard with the server list and the tools, without a reload", async ({ page }) => {
  await start();
  await open(page);
  await importOnHome(page);
  const tools = page.getByTestId("dash-tools");
  const servers = page.locator(".servers-column");
  await expect(tools).toHaveCount(0);

  await page.setViewportSize({ width: 1400, height: 900 });
  await expect(servers.getByRole("heading", { name: "Серверы · 3" })).toBeVisible();
  await expect(servers.getByText("Frankfurt")).toBeVisible();
  await expect(tools.getByTestId("relay-state")).toBeVisible();
  await expect(tools.getByRole("heading", { level: 2, name: "Диагностика" })).toBeVisible();
  await expect(tools.getByRole("button", { name: "Проверить" })).toBeVisible();
  const home = (await page.locator(".home-card").boundingBox())!;
  let list = (await servers.boundingBox())!;
  let side = (await tools.boundingBox())!;
  // Two columns: the list and the tools share the one beside the home card.
  expect(list.x).toBeGreaterThan(home.x + home.width);
  expect(side.x).toBe(list.x);
  expect(side.y).toBeGreaterThan(list.y);
  await screenshot(page, "dashboard-ru-1400x900");

  await page.setViewportSize({ width: 1800, height: 900 });
  await expect(async () => {
    list = (await servers.boundingBox())!;
    side = (await tools.boundingBox())!;
    expect(side.x).toBeGreaterThan(list.x + list.width);
  }).toPass();
  await screenshot(page, "dashboard-ru-1800x900");
});

test("a failed connection keeps the whole frame: it fills the window at both sizes, in both languages", async ({ page }) => {
  await start({ overrides: { core_start: () => ({ ok: false, value: { code: "spawn_failed", message: "Не удалось запустить ядро" } }) } });
  await open(page);
  await importOnHome(page);
  const frameFills = async (size: { width: number; height: number }) => {
    await page.setViewportSize(size);
    await expect(async () => {
      const frame = (await page.locator(".frame").boundingBox())!;
      expect(frame).toEqual({ x: 0, y: 0, width: size.width, height: size.height });
    }).toPass();
  };
  await connect(page).click();
  await expect(page.getByTestId("status")).toHaveText("Ошибка подключения");
  await expect(page.locator(".frame")).toHaveAttribute("data-status", "error");
  for (const [lang, names] of [
    ["ru", ["Главная", "Серверы", "Настройки"]],
    ["en", ["Home", "Servers", "Settings"]],
  ] as const) {
    if (lang === "en") {
      await switchLanguage(page, "en");
      await connect(page).click();
      await expect(page.getByTestId("status")).toHaveText("Connection failed");
    }
    for (const size of [
      { width: 1040, height: 680 },
      { width: 900, height: 600 },
    ]) {
      await frameFills(size);
      // The names of the pages stay, and only the status line is in the error colour.
      for (const name of names) await expect(nav(page, new RegExp(name))).toBeVisible();
      const sidebar = (await page.locator(".sidebar").boundingBox())!;
      expect(sidebar.height).toBeGreaterThan(size.height / 2);
      const colours = await page.evaluate(() => ({
        frame: getComputedStyle(document.querySelector(".frame")!).color,
        message: getComputedStyle(document.querySelector(".status-message")!).color,
      }));
      expect(colours.frame).not.toBe(colours.message);
      await screenshot(page, `home-error-${lang}-${size.width}x${size.height}`);
    }
  }
});

test("an error message keeps its icon and closes with its own labelled button, from the keyboard too", async ({ page }) => {
  await start();
  await open(page, { width: 900, height: 600 });
  const input = page.getByRole("textbox", { name: "https://127.0.0.1/…" });
  for (let i = 0; i < 2; i++) {
    await input.fill("https://elsewhere.example/sub/abcdef123");
    await input.press("Enter");
  }
  const toasts = page.getByRole("alert");
  await expect(toasts).toHaveCount(2);
  const first = toasts.first();
  // The text wraps; the icon keeps its size.
  const text = (await first.locator(".toast-text").boundingBox())!;
  expect(text.height).toBeGreaterThan(24);
  const icon = (await first.locator(".toast-icon").boundingBox())!;
  expect([icon.width, icon.height]).toEqual([16, 16]);
  await screenshot(page, "toast-error-ru");

  const close = first.getByRole("button", { name: "Закрыть" });
  await close.click();
  await expect(toasts).toHaveCount(1);
  // The remaining one, reached with Tab and closed with Enter.
  const last = toasts.first().getByRole("button", { name: "Закрыть" });
  for (let i = 0; i < 40 && !(await last.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press("Tab");
  await expect(last).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(toasts).toHaveCount(0);
});

test("compact and back: the window call comes first, the layout follows, a failure keeps the layout", async ({ page }) => {
  let refuse = false;
  await start({ overrides: { set_compact: () => (refuse ? { ok: false, value: null } : ok()) } });
  await open(page);
  await importOnHome(page);
  await expect(page.getByTitle("Развернуть", { exact: true })).toBeVisible();
  const toggle = page.getByRole("button", { name: "Мини" });
  await expect(toggle).toHaveAttribute("title", "Компактный режим");
  await toggle.click();
  await expect(page.getByRole("button", { name: "Развернуть", exact: true })).toHaveAttribute("title", "Обычный размер");
  expect(calls("set_compact").map((c) => c.args)).toEqual([{ compact: true }]);
  await page.setViewportSize({ width: 384, height: 566 });
  await expect(page.getByRole("navigation")).toHaveCount(0);
  // No maximise button in compact mode: "Развернуть" is now only the toggle, titled otherwise.
  await expect(page.getByTitle("Развернуть", { exact: true })).toHaveCount(0);

  // The server drop-down: keys open it, a letter finds a server, Enter chooses it.
  const choice = page.getByTestId("server-choice");
  await choice.focus();
  await choice.press("ArrowDown");
  await expect(page.getByRole("listbox")).toBeVisible();
  await choice.press("h");
  await choice.press("Enter");
  await expect(page.getByRole("listbox")).toHaveCount(0);
  await expect(choice).toContainText("Helsinki");
  await screenshot(page, "compact-ru");

  refuse = true;
  await page.getByRole("button", { name: "Развернуть", exact: true }).click();
  await expect(page.getByRole("alert")).toHaveText("Не удалось изменить размер окна.");
  await expect(page.getByRole("navigation")).toHaveCount(0);
  refuse = false;
  await page.getByRole("button", { name: "Развернуть", exact: true }).click();
  await page.setViewportSize({ width: 1040, height: 680 });
  await expect(page.getByRole("navigation")).toBeVisible();
  expect(calls("set_compact").map((c) => c.args)).toEqual([{ compact: true }, { compact: false }, { compact: false }]);

  await switchLanguage(page, "en");
  await page.getByRole("button", { name: "Mini", exact: true }).click();
  await page.setViewportSize({ width: 384, height: 566 });
  await expect(page.getByRole("button", { name: "Restore" })).toHaveAttribute("title", "Restore window");
  await screenshot(page, "compact-en");
});

test("the update card: found by the first quiet check, snoozed by Later, installed with the connection stopped", async ({ page }) => {
  await page.clock.install();
  await start({
    overrides: {
      updater_enabled: () => ok(true),
      updater_check: () => ok({ version: "1.2.0", currentVersion: "1.0.11" }),
      updater_download: () => ok(),
      updater_install: () => ({ ok: false, value: "signature" }),
    },
  });
  await open(page);
  await expect(page.getByTestId("update-card")).toHaveCount(0);
  await page.clock.runFor(10_000);
  const card = page.getByTestId("update-card");
  await expect(card).toContainText("Доступна новая версия 1.2.0");
  await expect(card).toContainText("Zelvik VPN 1.0.11 → 1.2.0");
  await screenshot(page, "update-card-ru");
  expect(calls("updater_check")).toHaveLength(1);

  await card.getByRole("button", { name: "Позже" }).click();
  await expect(card).toHaveCount(0);
  await page.clock.runFor(86_400_000 + 1_000);
  await expect(page.getByTestId("update-card")).toBeVisible();

  await page.getByRole("button", { name: "Установить и перезапустить" }).click();
  await expect(page.getByRole("alert")).toHaveText("Не удалось обновить приложение. Попробуйте позже.");
  expect(calls("updater_download")).toHaveLength(1);
  expect(calls("updater_install")).toHaveLength(1);
  await expect(page.getByRole("button", { name: "Установить и перезапустить" })).toBeEnabled();
});

test("every control of the frame is reached with Tab and shows where the focus is", async ({ page }) => {
  await start();
  await open(page);
  await importOnHome(page);
  const reached: string[] = [];
  // The message of the import has its own close button, one more stop on the way.
  for (let i = 0; i < 16; i++) {
    await page.keyboard.press("Tab");
    const focus = await page.evaluate(() => {
      const el = document.activeElement as HTMLElement | null;
      if (!el || el === document.body) return null;
      const style = getComputedStyle(el);
      return {
        name: el.getAttribute("aria-label") ?? el.getAttribute("title") ?? el.textContent?.trim() ?? "",
        ring: style.boxShadow !== "none" || style.outlineStyle !== "none",
      };
    });
    if (!focus) continue;
    expect(focus.ring, `focus ring on ${focus.name}`).toBe(true);
    reached.push(focus.name);
  }
  for (const name of ["Компактный режим", "Свернуть", "Закрыть", "Главная", "Серверы", "Настройки"]) {
    expect(
      reached.some((r) => r.includes(name)),
      `${name} in ${reached.join(" | ")}`,
    ).toBe(true);
  }
  // Enter on a focused navigation item opens its page.
  await nav(page, /Диагностика/).focus();
  await page.keyboard.press("Enter");
  await expect(nav(page, /Диагностика/)).toHaveAttribute("aria-current", "page");
  // And the servers page, reached the same way, lists every imported server.
  await nav(page, /Серверы/).focus();
  await page.keyboard.press("Enter");
  await expect(nav(page, /Серверы/)).toHaveAttribute("aria-current", "page");
  for (const name of SERVER_NAMES) {
    await expect(page.getByText(name.slice(name.indexOf(" ") + 1)).first()).toBeVisible();
  }
});
