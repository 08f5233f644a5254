import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, type Page } from "@playwright/test";
import type { Answer, BridgeScript } from "./scriptedHost";

// A scripted native side for the page's screens: the state text survives reloads, a subscription
// answers from 127.0.0.1, probes answer from a table, and any command can be overridden. Commands
// nobody answers fail as the native dispatcher does for an unknown name.

export const root = fileURLToPath(new URL("../../dist-test", import.meta.url));
export const csp = (JSON.parse(readFileSync(fileURLToPath(new URL("../../../config/test.json", import.meta.url)), "utf8")) as { contentSecurityPolicy: string })
  .contentSecurityPolicy;

const UUID = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f";
export const SERVER_NAMES = ["🇳🇱 Amsterdam", "🇩🇪 Frankfurt", "🇫🇮 Helsinki"];
export const SUB_URL = "https://127.0.0.1/sub/abcdef123";
const links = (names: string[]) =>
  names.map((name, i) => `vless://${UUID}@s${i}.example.com:443?type=${i === 1 ? "ws" : "tcp"}&security=tls#${encodeURIComponent(name)}`);

export const ok = (value: unknown = null): Answer => ({ ok: true, value });
export const fail = (value: unknown): Answer => ({ ok: false, value });
export const notFound = (cmd: string): Answer => fail(`command ${cmd} not found`);

export interface NativeOptions {
  os?: string;
  overrides?: Record<string, (args: Record<string, unknown>) => Answer | Promise<Answer>>;
}

export function screensNative(options: NativeOptions = {}) {
  const native = {
    state: null as string | null,
    writtenAt: 0, // Date.now() of the last write_state
    opened: [] as string[],
    autostart: false,
    presence: false,
    adminAtLaunch: false,
    script: (async () => notFound("")) as BridgeScript,
  };
  const days = Math.floor(Date.now() / 1000 + 30.5 * 86_400);
  const base: Record<string, (args: Record<string, unknown>) => Answer | Promise<Answer>> = {
    "plugin:app|version": () => ok("1.0.11"),
    "plugin:window|is_visible": () => ok(true),
    "plugin:deep-link|get_current": () => ok(null),
    "plugin:notification|is_permission_granted": () => ok(true),
    "plugin:notification|notify": () => ok(null),
    "plugin:autostart|is_enabled": () => ok(native.autostart),
    "plugin:autostart|enable": () => ((native.autostart = true), ok()),
    "plugin:autostart|disable": () => ((native.autostart = false), ok()),
    "plugin:opener|open_url": (args) => (native.opened.push(String(args.url)), ok()),
    read_state: () => ok(native.state),
    write_state: (args) => ((native.state = String(args.data)), (native.writtenAt = Date.now()), ok()),
    device_info: () => ok({ hwid: "e2e-hwid-0001", os: options.os ?? "Windows", osVersion: "10", model: "PC", arch: "x86_64" }),
    tun_support: () => ok({ supported: true, ready: true, action: "none" }),
    core_status: () => ok({ running: false, mode: "proxy", startedAt: 0, warning: null }),
    take_pending_links: () => ok([]),
    set_presence: (args) => {
      if (typeof args.enabled === "boolean") native.presence = args.enabled;
      return ok(native.presence);
    },
    set_close_to_tray: () => ok(),
    set_tray: () => ok(),
    zapret_profiles: () => ok(["zelvik-auto", "general"]),
    updater_enabled: () => ok(false),
    admin_at_launch: () => ok(native.adminAtLaunch),
    set_admin_at_launch: (args) => ((native.adminAtLaunch = args.enabled === true), ok()),
    probe_config: () => ok(42),
    probe_tcp: () => ok(17),
    fetch_subscription: () =>
      ok({
        status: 200,
        headers: { "subscription-userinfo": `upload=0; download=1048576; total=10737418240; expire=${days}`, "profile-title": "Zelvik e2e" },
        body: Buffer.from(links(SERVER_NAMES).join("\n")).toString("base64"),
      }),
  };
  native.script = async (cmd, args) => {
    const handler = options.overrides?.[cmd] ?? base[cmd];
    return handler ? handler(args) : notFound(cmd);
  };
  return native;
}

// The page up and past its splash.
export async function openPage(page: Page, url: string, size = { width: 1040, height: 680 }) {
  await page.setViewportSize(size);
  await page.goto(url);
  await expect(page.getByRole("navigation")).toBeVisible();
}

export const nav = (page: Page, name: string | RegExp) => page.getByRole("navigation").getByRole("button", { name });

// Imports the subscription through the settings page, as a user would.
export async function addSubscription(page: Page) {
  await nav(page, /Настройки|Settings/).click();
  const input = page.getByRole("textbox", { name: /Подписка|Subscription/ });
  await input.fill(SUB_URL);
  await input.press("Enter");
  await expect(page.getByRole("navigation").getByRole("button", { name: /Главная|Home/ })).toHaveAttribute("aria-current", "page");
}

export async function screenshot(page: Page, name: string) {
  await page.screenshot({ path: fileURLToPath(new URL(`../../test-results/screenshots/${name}.png`, import.meta.url)) });
}
