import { expect, test, type Page } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";
import { addSubscription, csp, fail, nav, ok, openPage, root, screensNative, screenshot, SUB_URL } from "./support/screensNative";

// The settings page: every setting changed by clicking and typing, and kept after a reload.
let host: ScriptedHost;
test.afterEach(async () => host.close());

const PROCESSES = ["steam.exe", "C:/Games/game.exe", ...Array.from({ length: 30 }, (_, i) => `tool${i}.exe`)];
const section = (page: Page, name: string | RegExp) => page.getByRole("region", { name });

test("every setting is changed by the user and kept after a reload", async ({ page }) => {
  const native = screensNative({
    overrides: {
      running_applications: () => ok(PROCESSES),
      choose_executable: () => ok("C:\\Tools\\picked.exe"),
    },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await addSubscription(page);
  await nav(page, "Настройки").click();
  await screenshot(page, "settings-ru");

  const sub = section(page, "Подписка");
  await sub.getByRole("combobox", { name: "Обновление подписки по расписанию" }).click();
  await page.getByRole("option", { name: "6 ч" }).click();

  // Applications using the VPN: only the selected ones.
  const apps = section(page, "Приложения в VPN · TUN");
  await apps.getByRole("radio", { name: "Только выбранные" }).click();
  await expect(apps.getByText("До подключения добавьте хотя бы одну программу.")).toBeVisible();
  const name = apps.getByRole("textbox", { name: "Имя процесса, например Discord.exe" });
  await name.fill("discord");
  await name.press("Enter");
  await expect(apps.getByText("Укажите имя с .exe или полный путь к файлу.")).toBeVisible();
  await name.fill("Discord.exe");
  await name.press("Enter");
  await name.fill("Discord.exe");
  await apps.getByRole("button", { name: "Добавить" }).click();
  await expect(apps.getByText("Уже в списке")).toBeVisible();
  await name.fill("");
  await apps.getByRole("button", { name: "Выбрать .exe" }).click();
  await expect(apps.getByText("C:/Tools", { exact: true })).toBeVisible();
  await apps.getByRole("button", { name: "Запущенные процессы" }).click();
  const picker = apps.locator(".process-list").getByRole("button");
  await expect(picker).toHaveCount(25);
  await apps.getByRole("button", { name: "Показать ещё" }).click();
  await expect(picker).toHaveCount(32);
  await apps.getByRole("searchbox", { name: "Поиск процесса" }).fill("GAME");
  await picker.first().click();
  await expect(picker.first()).toHaveAttribute("aria-pressed", "true");
  await apps.getByRole("button", { name: "Скрыть процессы" }).click();
  await apps.getByRole("button", { name: "Убрать picked.exe" }).click();
  await screenshot(page, "settings-apps-ru");
  await section(page, "Подключение").scrollIntoViewIfNeeded();

  const conn = section(page, "Подключение");
  await conn.getByRole("radio", { name: "Весь трафик" }).click();
  await conn.getByRole("radio", { name: "1400" }).click();
  await conn.getByRole("radio", { name: "TCP" }).click();
  const port = conn.getByRole("spinbutton", { name: "Порт SOCKS" });
  await port.fill("1023");
  await port.press("Enter");
  await expect(port).toHaveValue("10808");
  await port.fill("20000");
  await port.press("Enter");
  await conn.getByRole("switch", { name: "Доступ из локальной сети" }).click();
  await conn.getByRole("switch", { name: "Защита от утечки DNS" }).click();

  await screenshot(page, "settings-connection-ru");
  await section(page, "Zapret").getByRole("combobox", { name: "Профиль Zapret" }).click();
  await page.getByRole("option", { name: "general" }).click();

  const app = section(page, "Приложение");
  await app.getByRole("radio", { name: "Снег" }).click();
  await app.getByRole("switch", { name: "Запускать при входе в систему" }).click();
  await app.getByRole("switch", { name: "Запускать от имени администратора" }).click();
  await app.getByRole("switch", { name: "Подключаться при запуске" }).click();
  await app.getByRole("switch", { name: "Участвовать в статистике онлайна" }).click();
  await app.getByRole("switch", { name: "Сворачивать в трей при закрытии" }).click();
  await app.getByRole("radio", { name: "English" }).click();
  await expect(page.getByRole("heading", { name: "Settings", level: 1 })).toBeVisible();
  await screenshot(page, "settings-en");
  await expect.poll(() => native.state ?? "").toContain('"lang":"en"');

  await page.reload();
  await expect(page.getByRole("navigation")).toBeVisible();
  await nav(page, "Settings").click();
  await expect(section(page, "Subscription").getByRole("combobox", { name: "Scheduled subscription updates" })).toHaveText(/6 h/);
  const appsEn = section(page, "Apps using VPN · TUN");
  await expect(appsEn.getByRole("radio", { name: "Selected only" })).toHaveAttribute("aria-checked", "true");
  await expect(appsEn.locator(".app-entry")).toHaveText(["Discord.exeAny folder", "game.exeC:/Games"]);
  const connEn = section(page, "Connection");
  await expect(connEn.getByRole("radio", { name: "All traffic" })).toHaveAttribute("aria-checked", "true");
  await expect(connEn.getByRole("radio", { name: "1400" })).toHaveAttribute("aria-checked", "true");
  await expect(connEn.getByRole("radio", { name: "TCP" })).toHaveAttribute("aria-checked", "true");
  await expect(connEn.getByRole("spinbutton", { name: "SOCKS port" })).toHaveValue("20000");
  await expect(connEn.getByRole("switch", { name: "Allow LAN connections" })).toHaveAttribute("aria-checked", "true");
  await expect(connEn.getByRole("switch", { name: "DNS leak protection" })).toHaveAttribute("aria-checked", "true");
  await expect(section(page, "Zapret").getByRole("combobox")).toHaveText("general");
  const appEn = section(page, "App");
  await expect(appEn.getByRole("radio", { name: "Snow" })).toHaveAttribute("aria-checked", "true");
  for (const [label, on] of <[string, string][]>[
    ["Launch at login", "true"],
    ["Run as administrator", "true"],
    ["Connect on launch", "true"],
    ["Share online status", "true"],
    ["Minimize to tray on close", "false"],
  ]) {
    await expect(appEn.getByRole("switch", { name: label })).toHaveAttribute("aria-checked", on);
  }
});

test("the subscription shows masked, is changed through a masked field, and is deleted on a second press", async ({ page }) => {
  const base = screensNative();
  const native = screensNative({
    overrides: {
      // The subscription names a Telegram chat for support and a cabinet that is not a web page.
      fetch_subscription: async (args) => {
        const answer = (await base.script("fetch_subscription", args)) as { ok: true; value: { headers: Record<string, string> } };
        answer.value.headers["support-url"] = "tg://resolve?domain=zelvik_help";
        answer.value.headers["profile-web-page-url"] = "http://cabinet.example";
        return answer;
      },
    },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await addSubscription(page);
  await nav(page, "Настройки").click();
  const sub = section(page, "Подписка");
  await expect(sub.getByTestId("sub-url")).toHaveText("https://127.0.0.1/sub/abcd••••••");
  await expect(page.getByText(SUB_URL)).toHaveCount(0);
  await expect(sub.getByRole("button", { name: "Личный кабинет" })).toHaveCount(0);
  await section(page, "О приложении").getByRole("button", { name: "Поддержка" }).click();
  await expect.poll(() => native.opened).toEqual(["tg://resolve?domain=zelvik_help"]);
  // The sidebar's support button follows the same rule.
  await page.getByRole("complementary").getByRole("button", { name: "Поддержка" }).click();
  await expect.poll(() => native.opened).toEqual(["tg://resolve?domain=zelvik_help", "tg://resolve?domain=zelvik_help"]);
  await sub.getByRole("button", { name: "Изменить" }).click();
  const field = sub.getByRole("textbox", { name: "Подписка" });
  await expect(field).toHaveAttribute("type", "password");
  await expect(field).toHaveValue("");
  await field.fill("https://127.0.0.1/sub/other777");
  await sub.getByRole("button", { name: "Показать" }).click();
  await expect(field).toHaveAttribute("type", "text");
  await sub.getByRole("button", { name: "Сохранить" }).click();
  await expect(sub.getByTestId("sub-url")).toHaveText("https://127.0.0.1/sub/othe••••••");
  await expect(field).toHaveCount(0);

  const remove = sub.getByRole("button", { name: "Удалить" });
  await remove.click();
  await sub.getByRole("button", { name: "Нажмите ещё раз, чтобы удалить" }).click();
  await expect(sub.getByText("Нет подписки")).toBeVisible();
});

test("connection settings are locked while connected, native switches revert on failure, Windows-only parts follow the device", async ({ page }) => {
  const native = screensNative({
    overrides: {
      core_status: () => ok({ running: true, mode: "proxy", startedAt: Date.now(), warning: null }),
      set_admin_at_launch: () => fail("denied"),
    },
  });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Настройки").click();
  const conn = section(page, "Подключение");
  await conn.getByRole("radio", { name: "Весь трафик" }).click();
  await expect(page.getByText("Отключитесь, чтобы изменить параметры подключения.")).toBeVisible();
  await expect(conn.getByRole("radio", { name: "По правилам подписки" })).toHaveAttribute("aria-checked", "true");
  await expect(conn.getByRole("spinbutton", { name: "Порт SOCKS" })).toHaveAttribute("readonly", "");

  const admin = section(page, "Приложение").getByRole("switch", { name: "Запускать от имени администратора" });
  await admin.focus();
  await page.keyboard.press("Space");
  await expect(page.getByText("Что-то пошло не так")).toBeVisible();
  await expect(admin).toHaveAttribute("aria-checked", "false");
  await expect(admin).toBeEnabled();
});

test("a device other than Windows has no application routes, DNS leak, Zapret or administrator switch", async ({ page }) => {
  const native = screensNative({ os: "Linux" });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Настройки").click();
  await expect(section(page, "Подключение")).toBeVisible();
  await expect(section(page, "Приложения в VPN · TUN")).toHaveCount(0);
  await expect(section(page, "Zapret")).toHaveCount(0);
  await expect(page.getByRole("switch", { name: "Защита от утечки DNS" })).toHaveCount(0);
  await expect(page.getByRole("switch", { name: "Запускать от имени администратора" })).toHaveCount(0);
  await expect(page.getByTestId("device-id")).toHaveText("e2e-hwid-0001");
  // The language choice by keyboard: arrows move the choice, the focus ring shows where.
  const russian = page.getByRole("radio", { name: "Русский" });
  await russian.focus();
  await page.keyboard.press("ArrowRight");
  const english = page.getByRole("radio", { name: "English" });
  await expect(english).toBeFocused();
  await expect(english).toHaveAttribute("aria-checked", "true");
  expect(await english.evaluate((el) => getComputedStyle(el).boxShadow)).not.toBe("none");
  await page.getByText("Components and licenses").click();
  await page.getByText("Manrope — The Manrope Project Authors").scrollIntoViewIfNeeded();
  // Each notice is headed by its component and the people who wrote it.
  await expect(page.locator(".licenses h3")).toHaveText([
    "Zapret — bol-van; WinDivert — basil00",
    "Telegram WebSocket proxy — the Zelvik VPN developers",
    "Manrope — The Manrope Project Authors",
    "Twemoji Country Flags — TalkJS; Twemoji — Twitter, Inc and other contributors",
  ]);
  await screenshot(page, "settings-about-en");
  await english.focus();
  await page.keyboard.press("ArrowLeft");
  await expect(russian).toHaveAttribute("aria-checked", "true");
  await page.getByRole("button", { name: "Настроить прокси Telegram" }).click();
  await expect(page.getByRole("heading", { name: "Прокси Telegram" })).toBeVisible();
});

test("Quit right after a change writes the change first", async ({ page }) => {
  let atQuit: string | null | undefined;
  const native = screensNative({ overrides: { quit_app: () => ((atQuit = native.state), ok()) } });
  host = await startScriptedHost({ root, csp, script: native.script });
  await openPage(page, host.url);
  await nav(page, "Настройки").click();
  await section(page, "Приложение").getByRole("radio", { name: "English" }).click();
  await section(page, "About").getByRole("button", { name: "Quit" }).click();
  await expect.poll(() => atQuit).toContain('"lang":"en"');
});
