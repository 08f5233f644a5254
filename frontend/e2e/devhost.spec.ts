import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { expect, startDevHost, stopDevHost, test, type DevHost } from "./support/devhost";
import { invokeInPage, routeFramework } from "./support/pageFramework";

const config = JSON.parse(readFileSync(fileURLToPath(new URL("../../config/test.json", import.meta.url)), "utf8")) as {
  productName: string;
  version: string;
};

test.describe("the page through the real native dispatcher", () => {
  const program = process.env.ZELVIK_DEVHOST;
  test.skip(!program, "ZELVIK_DEVHOST is not set");

  let dataDir: string;
  let host: DevHost | null = null;
  test.beforeEach(() => {
    dataDir = mkdtempSync(join(tmpdir(), "zelvik-e2e-data-"));
  });
  test.afterEach(async () => {
    if (host) await stopDevHost(host);
    host = null;
    rmSync(dataDir, { recursive: true, force: true });
  });

  // Loads the page from a fresh dev host; answers the content security policy reports it logs.
  async function openPage(page: Page): Promise<string[]> {
    const violations: string[] = [];
    page.on("console", (msg) => {
      if (msg.text().includes("Content Security Policy")) violations.push(msg.text());
    });
    host = await startDevHost(program!, ["--data-dir", dataDir]);
    await routeFramework(page);
    await page.goto(host.url);
    await expect(page).toHaveTitle(config.productName);
    await expect(page.locator("#root")).not.toBeEmpty();
    return violations;
  }

  test("the page loads under its content security policy and reaches the native side", async ({ page }) => {
    const violations = await openPage(page);
    expect(await invokeInPage(page, "plugin:app|version")).toEqual({ ok: true, value: config.version });
    expect(violations).toEqual([]);
  });

  test("write_state and read_state keep the page's text, sealed on disk and across restarts", async ({ page }) => {
    await openPage(page);
    const text = JSON.stringify({ servers: ["vless://a@127.0.0.1:1"], note: "Привет, мир ✓" });
    expect(await invokeInPage(page, "read_state")).toEqual({ ok: true, value: null });
    expect(await invokeInPage(page, "write_state", { data: text })).toEqual({ ok: true, value: null });
    expect(await invokeInPage(page, "read_state")).toEqual({ ok: true, value: text });

    const stored = readFileSync(join(dataDir, "state.json"));
    expect(stored.subarray(0, 16).toString("latin1")).toBe("zelvik-dpapi-v1\n");
    expect(stored.includes(Buffer.from("Привет"))).toBe(false);

    await stopDevHost(host!);
    host = null;
    await openPage(page);
    expect(await invokeInPage(page, "read_state")).toEqual({ ok: true, value: text });
  });

  test("device_info answers this machine's identity", async ({ page }) => {
    await openPage(page);
    const answer = await invokeInPage(page, "device_info");
    expect(answer.ok).toBe(true);
    const info = answer.value as Record<string, unknown>;
    expect(Object.keys(info)).toEqual(["hwid", "os", "osVersion", "model", "arch"]);
    expect(info.hwid).toMatch(/^[0-9a-f]{32}$/);
    expect(info.os).toBe("Linux");
    expect(info.arch).toBe("x86_64");
    expect(typeof info.osVersion).toBe("string");
    // Asked again, the identity is the same.
    expect(await invokeInPage(page, "device_info")).toEqual(answer);
  });

  test("failures come back as the command's failure value", async ({ page }) => {
    await openPage(page);
    expect(await invokeInPage(page, "no_such_command")).toEqual({ ok: false, value: "command no_such_command not found" });
    const refused = await invokeInPage(page, "write_state", { data: 5 });
    expect(refused.ok).toBe(false);
    expect(typeof refused.value).toBe("string");
    expect(existsSync(join(dataDir, "state.json"))).toBe(false);
  });

  test("a build without a real core answers core_missing when asked to connect", async ({ page }) => {
    await openPage(page);
    const config = JSON.stringify({ inbounds: [], outbounds: [{ protocol: "freedom" }] });
    expect(await invokeInPage(page, "core_start", { config, socksPort: 10808, mode: "proxy", systemProxy: false, skipCheck: true })).toEqual({
      ok: false,
      value: { code: "core_missing", message: "Отсутствуют компоненты VPN. Переустановите приложение." },
    });
  });

  test("window commands act on the dev host's headless window", async ({ page }) => {
    await openPage(page);
    expect(await invokeInPage(page, "plugin:window|hide")).toEqual({ ok: true, value: null });
    expect(await invokeInPage(page, "plugin:window|is_visible")).toEqual({ ok: true, value: false });
    expect(await invokeInPage(page, "plugin:window|show")).toEqual({ ok: true, value: null });
    expect(await invokeInPage(page, "plugin:window|is_visible")).toEqual({ ok: true, value: true });
  });
  test("the presence switch stores and withdraws consent through set_presence", async ({ page }) => {
    await openPage(page);
    const consent = join(dataDir, "online.consent");
    await page
      .getByRole("navigation")
      .getByRole("button", { name: /Настройки|Settings/ })
      .click();
    const toggle = page.getByRole("switch", { name: /Участвовать в статистике онлайна|Share online status/ });
    await expect(toggle).toBeEnabled(); // the start-up read answered
    await expect(toggle).not.toBeChecked();
    await toggle.click();
    await expect(toggle).toBeChecked();
    expect(readFileSync(consent, "utf8")).toBe("online-v1");
    await toggle.click();
    await expect(toggle).not.toBeChecked();
    expect(existsSync(consent)).toBe(false);
    expect(await invokeInPage(page, "set_presence", { enabled: null })).toEqual({ ok: true, value: false });
  });

  test("local_health answers a verdict text", async ({ page }) => {
    await openPage(page);
    const answer = (await invokeInPage(page, "local_health")) as { ok: boolean; value: string };
    expect(answer.ok).toBe(true);
    // This system signs nothing: intact files reach no conclusion, missing ones need repair.
    expect(["unavailable", "repair_needed"]).toContain(answer.value);
  });
});
