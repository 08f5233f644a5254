import { isValidAppRoutes, type AppRoutes } from "../xray/appPaths";

// The user's settings, as the page keeps and stores them.

export type Lang = "ru" | "en";
export type Mode = "proxy" | "tun" | "dpi";
export type Routing = "subscription" | "global";
export type PingMode = "https" | "tcp";
export type TunMtu = 1280 | 1400 | 1500;
export type RefreshSetting = "provider" | "off" | 1 | 6 | 12 | 24;

export interface Settings {
  lang: Lang;
  mode: Mode;
  zapretProfile: string;
  routing: Routing;
  appRoutes: AppRoutes;
  pingMode: PingMode;
  socksPort: number;
  allowLan: boolean;
  blockDnsLeak: boolean;
  tunMtu: TunMtu;
  subscriptionRefresh: RefreshSetting;
  autoConnect: boolean;
  closeToTray: boolean;
}

export function defaultSettings(): Settings {
  return {
    lang: "ru",
    mode: "proxy",
    zapretProfile: "",
    routing: "subscription",
    appRoutes: { mode: "all", apps: [] },
    pingMode: "https",
    socksPort: 10808,
    allowLan: false,
    blockDnsLeak: false,
    tunMtu: 1500,
    subscriptionRefresh: "provider",
    autoConnect: false,
    closeToTray: true,
  };
}

const oneOf =
  <T>(values: readonly T[]) =>
  (v: unknown): v is T =>
    values.includes(v as T);

export const isLang = oneOf<Lang>(["ru", "en"]);
export const isMode = oneOf<Mode>(["proxy", "tun", "dpi"]);
export const isRouting = oneOf<Routing>(["subscription", "global"]);
export const isPingMode = oneOf<PingMode>(["https", "tcp"]);
export const isTunMtu = oneOf<TunMtu>([1280, 1400, 1500]);
export const isRefreshSetting = oneOf<RefreshSetting>(["provider", "off", 1, 6, 12, 24]);
const isBool = (v: unknown): v is boolean => typeof v === "boolean";

export function isSocksPort(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 1024 && v <= 65000;
}

// Per key: whether a value is acceptable. The HTTP (+1) and metrics (+5) ports follow the SOCKS port.
const CHECKS: { [K in keyof Settings]: (v: unknown) => boolean } = {
  lang: isLang,
  mode: isMode,
  zapretProfile: (v) => typeof v === "string",
  routing: isRouting,
  appRoutes: isValidAppRoutes,
  pingMode: isPingMode,
  socksPort: isSocksPort,
  allowLan: isBool,
  blockDnsLeak: isBool,
  tunMtu: isTunMtu,
  subscriptionRefresh: isRefreshSetting,
  autoConnect: isBool,
  closeToTray: isBool,
};

// What a stored value that fails its check becomes. Most keys fall back to their default; an
// application list that cannot be trusted asks the user to choose again rather than silently
// routing everything.
function repairedValue<K extends keyof Settings>(key: K): Settings[K] {
  if (key === "appRoutes") return { mode: "include", apps: [] } as unknown as Settings[K];
  return defaultSettings()[key];
}

// Stored settings merged over the defaults, every key checked against its list or range; a mode
// this device cannot run becomes `proxy`. Unknown keys are dropped.
export function repairSettings(stored: unknown, supportedModes: readonly Mode[]): Settings {
  const result = defaultSettings();
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return result;
  const raw = stored as Record<string, unknown>;
  const out = result as unknown as Record<string, unknown>;
  for (const key of Object.keys(CHECKS) as (keyof Settings)[]) {
    if (!Object.hasOwn(raw, key)) continue;
    const value = raw[key];
    out[key] = CHECKS[key](value) ? structuredClone(value) : repairedValue(key);
  }
  if (!supportedModes.includes(result.mode)) result.mode = "proxy";
  return result;
}

// Whether every key of a patch is a known setting with an acceptable value.
export function isValidSettingsPatch(patch: Partial<Settings>): boolean {
  return Object.entries(patch).every(([key, value]) => Object.hasOwn(CHECKS, key) && CHECKS[key as keyof Settings](value));
}

// The keys that shape a running connection: changing them needs a disconnect first. The first
// group counts only when the value changes; the second whenever the key is present.
export const LOCKED_WHEN_CHANGED: readonly (keyof Settings)[] = ["mode", "routing", "zapretProfile", "tunMtu"];
export const LOCKED_WHEN_PRESENT: readonly (keyof Settings)[] = ["appRoutes", "allowLan", "socksPort", "blockDnsLeak"];

export function touchesConnection(current: Settings, patch: Partial<Settings>): boolean {
  return LOCKED_WHEN_CHANGED.some((k) => Object.hasOwn(patch, k) && patch[k] !== current[k]) || LOCKED_WHEN_PRESENT.some((k) => Object.hasOwn(patch, k));
}
