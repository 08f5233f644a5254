import { checkDesktopSubscriptionUrl } from "../subscription/normalise";
import { endDate } from "../subscription/headers";
import type { ErrorDetail, Pools, Profile, SubProblem, SubscriptionMeta, Usage } from "../subscription/types";
import { isObject } from "../xray/json";
import { defaultSettings, repairSettings, type Mode, type Settings } from "./settings";

// The page's remembered state as one JSON text (sealed and stored by the native side).

export const STATE_VERSION = 1;
export const NOTIFIED_KEEP = 20;
const STORED_PROBLEMS = new Set(["expired", "traffic_exhausted", "blocked"]);

export interface UpdateSnooze {
  version: string;
  until: number;
}

export interface PersistedState {
  profile: Profile | null;
  selectedId: string | null;
  settings: Settings;
  pings: Record<string, number | null>;
  referralDismissed: boolean;
  wasConnected: boolean;
  notified: string[];
  subProblem: SubProblem | null;
  updateSnooze: UpdateSnooze | null;
}

export function emptyState(): PersistedState {
  return {
    profile: null,
    selectedId: null,
    settings: defaultSettings(),
    pings: {},
    referralDismissed: false,
    wasConnected: false,
    notified: [],
    subProblem: null,
    updateSnooze: null,
  };
}

export type ReadProblem = "not_json" | null;

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// The server fields the screens read as text, and the port (null in files where a port too large
// for a number was written: JSON writes Infinity as null).
const SERVER_TEXTS = ["name", "rawName", "description", "countryCode", "flag", "protocol", "network", "security", "address"] as const;

function isStoredServer(v: unknown): boolean {
  return (
    isObject(v) &&
    typeof v.id === "string" &&
    isObject(v.config) &&
    SERVER_TEXTS.every((key) => v[key] === undefined || typeof v[key] === "string") &&
    (v.port === undefined || v.port === null || finite(v.port))
  );
}

function isProfile(v: unknown): v is Profile {
  return (
    isObject(v) &&
    typeof v.id === "string" &&
    typeof v.url === "string" &&
    isObject(v.meta) &&
    Array.isArray(v.servers) &&
    v.servers.every(isStoredServer) &&
    typeof v.updatedAt === "number"
  );
}

function storedUsage(v: unknown): Usage | undefined {
  if (!isObject(v) || !finite(v.upload) || !finite(v.download) || !finite(v.total)) return undefined;
  return { upload: v.upload, download: v.download, total: v.total, expire: finite(v.expire) ? endDate(v.expire) : null };
}

function storedPool(v: unknown): { used: number; total: number } | undefined {
  return isObject(v) && finite(v.used) && finite(v.total) ? { used: v.used, total: v.total } : undefined;
}

function storedPools(v: unknown): Pools | undefined {
  if (!isObject(v)) return undefined;
  const regular = storedPool(v.regular);
  const white = storedPool(v.white);
  return regular && white ? { regular, white } : undefined;
}

/**
 * The subscription facts of a stored profile or problem, each kept only in the shape the screens
 * read: a damaged or older file loses the field, never the page.
 */
function storedMeta(v: unknown): SubscriptionMeta {
  const meta: SubscriptionMeta = {};
  if (!isObject(v)) return meta;
  for (const key of ["title", "announce", "supportUrl", "webPageUrl"] as const) {
    const value = v[key];
    if (typeof value === "string") meta[key] = value;
  }
  for (const key of ["hwidActive", "hwidNotSupported", "hwidMaxDevicesReached", "hwidLimitReached"] as const) {
    const value = v[key];
    if (typeof value === "boolean") meta[key] = value;
  }
  const usage = storedUsage(v.usage);
  if (usage) meta.usage = usage;
  const pools = storedPools(v.pools);
  if (pools) meta.pools = pools;
  if (finite(v.updateIntervalHours)) meta.updateIntervalHours = v.updateIntervalHours;
  if (v.refillDate === null || finite(v.refillDate)) meta.refillDate = v.refillDate;
  return meta;
}

function storedDetail(v: Record<string, unknown>): ErrorDetail {
  return {
    meta: storedMeta(v.meta),
    ...(typeof v.announce === "string" ? { announce: v.announce } : {}),
    ...(typeof v.remark === "string" ? { remark: v.remark } : {}),
  };
}

function readPings(v: unknown): Record<string, number | null> {
  const out: Record<string, number | null> = {};
  if (!isObject(v)) return out;
  for (const [id, value] of Object.entries(v)) {
    if (value === null || finite(value)) out[id] = value;
  }
  return out;
}

function readSnooze(v: unknown): UpdateSnooze | null {
  return isObject(v) && typeof v.version === "string" && finite(v.until) ? { version: v.version, until: v.until } : null;
}

function readProblem(v: unknown, profile: Profile | null): SubProblem | null {
  if (!isObject(v) || !profile || v.url !== profile.url || typeof v.code !== "string" || !STORED_PROBLEMS.has(v.code)) {
    return null;
  }
  const since = finite(v.since) ? v.since : 0;
  return {
    code: v.code as SubProblem["code"],
    url: profile.url,
    ...(isObject(v.detail) ? { detail: storedDetail(v.detail) } : {}),
    since,
    ...(v.dismissed === true ? { dismissed: true } : {}),
  };
}

export function keepLastNotified(keys: readonly string[]): string[] {
  return keys.slice(-NOTIFIED_KEEP);
}

// A stored text read back: damaged parts fall back to their defaults and a profile from another
// host is dropped together with what belongs to it. A text that is not a JSON object gives the
// defaults and says so.
export function parseStateText(
  text: string | null,
  supportedModes: readonly Mode[],
  subscriptionHost?: string,
): { state: PersistedState; problem: ReadProblem } {
  const state = emptyState();
  state.settings = repairSettings(undefined, supportedModes);
  if (text === null) return { state, problem: null };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return { state, problem: "not_json" };
  }
  if (!isObject(raw)) return { state, problem: "not_json" };

  const stored: unknown = raw.profile;
  const profile = isProfile(stored) && checkDesktopSubscriptionUrl(stored.url, subscriptionHost).ok ? { ...stored, meta: storedMeta(stored.meta) } : null;
  state.profile = profile;
  if (profile) {
    state.selectedId = typeof raw.selectedId === "string" ? raw.selectedId : null;
    state.pings = readPings(raw.pings);
    state.wasConnected = raw.wasConnected === true;
  }
  state.settings = repairSettings(raw.settings, supportedModes);
  state.referralDismissed = raw.referralDismissed === true;
  state.notified = Array.isArray(raw.notified) ? keepLastNotified(raw.notified.filter((k): k is string => typeof k === "string")) : [];
  state.subProblem = readProblem(raw.subProblem, profile);
  state.updateSnooze = readSnooze(raw.updateSnooze);
  return { state, problem: null };
}

export function serialiseState(state: PersistedState): string {
  const problem = state.subProblem && STORED_PROBLEMS.has(state.subProblem.code) ? state.subProblem : null;
  return JSON.stringify({
    version: STATE_VERSION,
    profile: state.profile,
    selectedId: state.selectedId,
    settings: state.settings,
    pings: state.pings,
    referralDismissed: state.referralDismissed,
    wasConnected: state.wasConnected,
    notified: keepLastNotified(state.notified),
    subProblem: problem,
    updateSnooze: state.updateSnooze,
  });
}
