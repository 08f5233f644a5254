import { expect, test } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";
import { csp, fail, nav, ok, openPage, root, screensNative, screenshot } from "./support/screensNative";

// The diagnostics page: one check run, its rows, and the report for support.
let host: ScriptedHost;
test.afterEach(async () => host.close());

const answers = {
  diagnostic_checks: () => ok({ youtube: true, discord: false, telegram: true }),
  local_health: () => ok("verified"),
};

test("a check lists its rows and the report is copied", async ({ page, context }) => {
  const native = screensNative({ overrides: answers });
  host = await startScriptedHost({ root, csp, script: native.script });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await openPage(page, host.url);
  await nav(page, "Диагностика").click();
  await expect(page.getByText("Проверьте установку Zelvik VPN и доступность популярных сервисов.")).toBeVisible();
  await expect(page.getByText("Автообновление недоступно для этой установки.")).toBeVisible();
  const tunBefore = host.calls.filter((c) => c.cmd === "tun_support").length;
  await page.getByRole("button", { name: "Проверить", exact: true }).click();
  const rows = page.getByTestId("diag-rows");
  await expect(rows).toContainText("Подключение");
  await expect(rows.locator(".diag-row")).toHaveText([
    "ПодключениеОтключено",
    "Целостность установкиПодтверждена",
    "YouTubeДоступно",
    "DiscordНет ответа",
    "Telegram WebДоступно",
  ]);
  // Proxy mode does not ask about TUN.
  expect(host.calls.filter((c) => c.cmd === "tun_support").length).toBe(tunBefore);
  await screenshot(page, "diagnostics-ru");

  await page.getByRole("button", { name: "Скопировать отчёт" }).click();
  await expect(page.getByText("Отчёт скопирован")).toBeVisible();
  expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(
    "Подключение — Отключено\nЦелостность установки — Подтверждена\nYouTube — Доступно\nDiscord — Нет ответа\nTelegram Web — Доступно",
  );

  await nav(page, "Настройки").click();
  await page.getByRole("radio", { name: "English" }).click();
  await nav(page, "Diagnostics").click();
  await page.getByRole("button", { name: "Run check", exact: true }).click();
  await expect(page.getByTestId("diag-rows")).toContainText("Installation integrity");
  await screenshot(page, "diagnostics-en");
});

test("failed checks read as not checked, TUN rights show in TUN mode, and a refused clipboard shows the report", async ({ page }) => {
  const native = screensNative({
    overrides: { tun_support: () => ok({ supported: true, ready: false, action: "relaunch_admin" }) },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await page.addInitScript(() => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: () => Promise.reject(new Error("denied")), readText: () => Promise.reject(new Error("denied")) },
    });
  });
  await openPage(page, host.url);
  // TUN mode is chosen on the home page's mode choice.
  await page.getByRole("radio", { name: /TUN/ }).first().click();
  await nav(page, "Диагностика").click();
  const check = page.getByRole("button", { name: "Проверить", exact: true });
  await check.focus();
  await page.keyboard.press("Enter");
  const rows = page.getByTestId("diag-rows").locator(".diag-row");
  await expect(rows).toHaveText([
    "ПодключениеОтключено",
    "Целостность установкиНе удалось проверить",
    "Права на запускЗапустите приложение от имени администратора",
    "YouTubeНе удалось проверить",
    "DiscordНе удалось проверить",
    "Telegram WebНе удалось проверить",
  ]);
  await page.getByRole("button", { name: "Скопировать отчёт" }).click();
  const report = page.getByRole("textbox", { name: "Скопировать отчёт" });
  await expect(report).toHaveValue(/^Подключение — Отключено\n/);
  await expect(report).toHaveAttribute("readonly", "");
  await expect(page.getByText("Отчёт скопирован")).toHaveCount(0);
});

test("the check finds an update quietly and the update button starts its download", async ({ page }) => {
  const native = screensNative({
    overrides: {
      ...answers,
      updater_enabled: () => ok(true),
      updater_check: () => ok({ version: "1.2.0", currentVersion: "1.0.11" }),
      updater_download: () => fail("offline"),
    },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Диагностика").click();
  await page.getByRole("button", { name: "Проверить", exact: true }).click();
  await page.getByRole("button", { name: "Доступно обновление" }).click();
  await expect.poll(() => host.calls.some((c) => c.cmd === "updater_download")).toBe(true);
  await expect(page.getByText("Не удалось обновить приложение. Попробуйте позже.")).toBeVisible();
});
