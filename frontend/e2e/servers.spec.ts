import { expect, test } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";
import { addSubscription, csp, nav, ok, openPage, root, screensNative, screenshot } from "./support/screensNative";

// The server list: search, latency tests, picking the fastest and choosing by click and keyboard.
let host: ScriptedHost;
let native: ReturnType<typeof screensNative>;
test.beforeEach(async () => {
  native = screensNative({
    overrides: {
      // Frankfurt answers fastest, Helsinki not at all.
      probe_config: (args) => {
        const text = JSON.stringify(args);
        return ok(text.includes("s1.example.com") ? 38 : text.includes("s2.example.com") ? null : 212);
      },
    },
  });
  host = await startScriptedHost({ root, csp, script: (cmd, args) => native.script(cmd, args) });
});
test.afterEach(async () => host.close());

test("search, ping all, pick the fastest and choose a server", async ({ page }) => {
  await openPage(page, host.url);
  await addSubscription(page);
  await nav(page, "Серверы").click();
  await expect(page.getByRole("heading", { name: "Серверы" })).toBeVisible();
  const rows = page.getByRole("radiogroup", { name: "Серверы" }).getByRole("radio");
  await expect(rows).toHaveCount(3);

  const search = page.getByRole("searchbox", { name: "Поиск сервера" });
  await search.fill("ws");
  await expect(rows).toHaveCount(1);
  await expect(rows.first()).toContainText("Frankfurt");
  await search.fill("zzz");
  await expect(page.getByText("Ничего не найдено")).toBeVisible();
  await search.fill("");

  await page.getByRole("button", { name: "Проверить пинг" }).click();
  await expect(rows.nth(0)).toContainText("212 мс");
  await expect(rows.nth(1)).toContainText("38 мс");
  await expect(rows.nth(2)).toContainText("Нет ответа");
  await expect(rows.nth(1).locator(".latency")).toHaveClass(/ping-good/);

  await page.getByRole("button", { name: "Выбрать быстрый" }).click();
  await expect(rows.nth(1)).toHaveAttribute("aria-checked", "true");
  await expect(page.getByText("Выбрать быстрый: Frankfurt — 38 мс")).toBeVisible();

  await rows.nth(2).click();
  await expect(rows.nth(2)).toHaveAttribute("aria-checked", "true");
  await screenshot(page, "servers-ru");

  await nav(page, "Настройки").click();
  await page.getByRole("radio", { name: "English" }).click();
  await nav(page, "Servers").click();
  await expect(page.getByRole("heading", { name: "Servers" })).toBeVisible();
  await expect(page.getByRole("radio", { name: /Frankfurt/ })).toContainText("38 ms");
  await screenshot(page, "servers-en");
});

test("the list is usable with the keyboard alone, with the focus visible", async ({ page }) => {
  await openPage(page, host.url);
  await addSubscription(page);
  await nav(page, "Серверы").click();
  const ping = page.getByRole("button", { name: "Проверить пинг" });
  await ping.focus();
  await page.keyboard.press("Enter");
  await expect(page.getByRole("radio").nth(1)).toContainText("38 мс");
  // Tab on from the buttons to the search field and into the rows.
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  await expect(page.getByRole("searchbox")).toBeFocused();
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  const second = page.getByRole("radio").nth(1);
  await expect(second).toBeFocused();
  expect(await second.evaluate((el) => getComputedStyle(el).boxShadow)).not.toBe("none");
  await page.keyboard.press("Space");
  await expect(second).toHaveAttribute("aria-checked", "true");
});

test("choosing another server while connected reconnects to it; rows wait while the connection changes", async ({ page }) => {
  let release: (() => void) | null = null;
  native = screensNative({
    overrides: {
      core_stop: () => ok(),
      core_start: (args) =>
        new Promise((resolve) => {
          release = () => resolve(ok({ running: true, mode: args.mode, startedAt: Date.now(), warning: null }));
        }),
    },
  });
  await host.close();
  host = await startScriptedHost({ root, csp, script: (cmd, args) => native.script(cmd, args) });
  await openPage(page, host.url);
  await addSubscription(page);
  await page.getByRole("button", { name: "Подключить" }).click();
  await expect.poll(() => release !== null).toBe(true);
  release!();
  await nav(page, "Серверы").click();
  const rows = page.getByRole("radio");
  await rows.nth(2).click();
  await expect(rows.nth(0)).toBeDisabled();
  await expect(page.getByRole("button", { name: "Выбрать быстрый" })).toBeDisabled();
  const starts = () => host.calls.filter((c) => c.cmd === "core_start").length;
  await expect.poll(starts).toBe(2);
  release!();
  await expect(rows.nth(0)).toBeEnabled();
  await expect(rows.nth(2)).toHaveAttribute("aria-checked", "true");
  expect(host.calls.filter((c) => c.cmd === "core_stop").map((c) => c.args)).toContainEqual({ reconnecting: true });
});
