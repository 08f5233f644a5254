import { expect, it } from "vitest";
import { defaultSettings, isValidSettingsPatch, repairSettings, touchesConnection, type Mode } from "./settings";

const ALL: Mode[] = ["proxy", "tun", "dpi"];
const apps = (n: number) => Array.from({ length: n }, (_, i) => `app${i}.exe`);
const REPAIRED_ROUTES = { mode: "include", apps: [] };

it.each([
  ["tunMtu", 1450, 1500],
  ["tunMtu", 1400, 1400],
  ["subscriptionRefresh", 3, "provider"],
  ["subscriptionRefresh", "6", "provider"],
  ["subscriptionRefresh", 6, 6],
  ["appRoutes", { mode: "include", apps: apps(129) }, REPAIRED_ROUTES],
  ["appRoutes", { mode: "include", apps: ["a.exe", "a.exe"] }, REPAIRED_ROUTES],
  ["appRoutes", { mode: "exclude", apps: ["C:\\Games\\a.exe"] }, REPAIRED_ROUTES],
  ["appRoutes", { mode: "exclude", apps: ["C:/Games/a.exe"] }, { mode: "exclude", apps: ["C:/Games/a.exe"] }],
  ["socksPort", 70000, 10808],
  ["socksPort", 80, 10808],
  ["socksPort", 10808.5, 10808],
  ["socksPort", "x", 10808],
  ["socksPort", 20000, 20000],
  ["lang", "de", "ru"],
  ["lang", "en", "en"],
  ["routing", "all", "subscription"],
  ["pingMode", "icmp", "https"],
  ["allowLan", "yes", false],
  ["closeToTray", 0, true],
  ["autoConnect", true, true],
  ["zapretProfile", 5, ""],
])("stored %s %j reads back as %j", (key, stored, expected) => {
  expect(repairSettings({ [key]: stored }, ALL)[key as keyof ReturnType<typeof defaultSettings>]).toEqual(expected);
});

it("ignores unknown keys and defaults missing ones", () => {
  expect(repairSettings({ extra: 1, lang: "en" }, ALL)).toEqual({ ...defaultSettings(), lang: "en" });
  expect(repairSettings("junk", ALL)).toEqual(defaultSettings());
});

it.each([
  ["dpi", ["tun", "proxy"], "proxy"],
  ["tun", ["proxy"], "proxy"],
  ["tun", ["tun", "proxy"], "tun"],
] as const)("mode %s on a device with %j reads as %s", (mode, supported, expected) => {
  expect(repairSettings({ mode }, supported).mode).toBe(expected);
});

it.each([
  [{ tunMtu: 1450 }, false],
  [{ subscriptionRefresh: 2 }, false],
  [{ appRoutes: { mode: "all", apps: apps(129) } }, false],
  [{ unknown: 1 }, false],
  [{ tunMtu: 1280, lang: "en" }, true],
])("patch %j valid: %s", (patch, valid) => {
  expect(isValidSettingsPatch(patch as never)).toBe(valid);
});

it.each([
  [{ mode: "proxy" }, false],
  [{ mode: "tun" }, true],
  [{ lang: "en" }, false],
  [{ socksPort: 10808 }, true],
  [{ allowLan: false }, true],
  [{ tunMtu: 1500 }, false],
  [{ tunMtu: 1400 }, true],
  [{ pingMode: "tcp" }, false],
])("patch %j touches the connection: %s", (patch, touches) => {
  expect(touchesConnection(defaultSettings(), patch as never)).toBe(touches);
});
