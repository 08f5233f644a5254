import { expect, test } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";
import { csp, fail, nav, ok, openPage, root, screensNative, screenshot } from "./support/screensNative";

// The Telegram page: the relay's start, stop and status, and proxy links opened in Telegram.
let host: ScriptedHost;
test.afterEach(async () => host.close());

const SECRET = "0123456789abcdef0123";

test("without the relay's commands the panel reads as unavailable and a start says why it failed", async ({ page }) => {
  const native = screensNative();
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Telegram").click();
  await expect(page.getByRole("heading", { name: "Прокси Telegram" })).toBeVisible();
  await expect(page.getByTestId("relay-state")).toHaveText("Нет данных");
  await page.getByRole("button", { name: "Запустить прокси" }).click();
  await expect(page.getByRole("alert")).toContainText("Не удалось изменить состояние прокси Telegram. Проверьте доступность локального порта.");
});

test("start, open in Telegram and stop the relay; proxy links open only as rebuilt tg links", async ({ page }) => {
  let relay: { port: number | null; connections: number; paused: boolean } = { port: null, connections: 0, paused: false };
  const native = screensNative({
    overrides: {
      telegram_status: () => ok(relay),
      telegram_start: () => ((relay = { port: 1443, connections: 0, paused: false }), ok(relay)),
      telegram_stop: () => ((relay = { port: null, connections: 0, paused: false }), ok()),
      telegram_open: () => ok(),
    },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Telegram").click();
  const state = page.getByTestId("relay-state");
  await expect(state).toHaveText("Остановлен");
  await page.getByRole("button", { name: "Запустить прокси" }).click();
  await expect(state).toHaveText("Прокси запущен");
  await expect(page.getByTestId("relay-address")).toHaveText("127.0.0.1 · 1443");
  await page.getByRole("button", { name: "Открыть в Telegram" }).first().click();
  await expect.poll(() => host.calls.some((c) => c.cmd === "telegram_open")).toBe(true);
  await screenshot(page, "telegram-ru");

  const field = page.getByLabel("Готовая ссылка");
  await expect(field).toHaveAttribute("type", "password");
  await field.fill(`tg://proxy?server=a.example&port=443&secret=${SECRET}&extra=1`);
  await field.press("Enter");
  await expect(page.getByRole("alert")).toContainText("Это не ссылка на прокси Telegram.");
  await field.fill(`https://127.0.0.1/proxy?secret=${SECRET}&port=443&server=a.example`);
  await field.press("Enter");
  await expect(field).toHaveValue("");
  expect(native.opened).toEqual([`tg://proxy?server=a.example&port=443&secret=${SECRET}`]);

  await page.getByRole("button", { name: "Остановить" }).click();
  await expect(state).toHaveText("Остановлен");

  await nav(page, "Настройки").click();
  await page.getByRole("radio", { name: "English" }).click();
  await nav(page, "Telegram").click();
  await page.getByRole("button", { name: "Start proxy" }).click();
  await expect(state).toHaveText("Listening");
  await screenshot(page, "telegram-en");
});

test("a start refused by the key store says so", async ({ page }) => {
  const native = screensNative({
    overrides: { telegram_status: () => ok({ port: null, connections: 0, paused: false }), telegram_start: () => fail("storage") },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Telegram").click();
  const start = page.getByRole("button", { name: "Запустить прокси" });
  await start.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("alert")).toContainText("Не удалось прочитать или сохранить защищённый ключ Telegram.");
});
