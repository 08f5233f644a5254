import { isValidAppPath, MAX_APP_ROUTES } from "../xray/appPaths";
import { isSocksPort } from "../state/settings";

// Rules of the settings page that need no screen: URL masking, the port field, the application
// list and the running-process picker.

export const MASK = "••••••";

// The subscription address as shown: the last path segment keeps its first 4 characters, and any
// query or fragment (which may carry a token too) is hidden entirely.
export function maskSubscriptionUrl(url: string): string {
  if (!URL.canParse(url)) return MASK;
  const u = new URL(url);
  const segments = u.pathname.split("/");
  let last = segments.length - 1;
  while (last > 0 && segments[last] === "") last--;
  if (last > 0) segments[last] = segments[last]!.slice(0, 4) + MASK;
  const query = u.search !== "" || url.includes("?") ? `?${MASK}` : "";
  const fragment = u.hash !== "" || url.includes("#") ? `#${MASK}` : "";
  return `${u.protocol}//${u.host}${segments.join("/")}${query}${fragment}`;
}

// The SOCKS port typed in the field, or null when it is not a port the settings accept.
export function socksPortFromInput(text: string): number | null {
  const trimmed = text.trim();
  if (!/^[0-9]{1,5}$/.test(trimmed)) return null;
  const port = Number(trimmed);
  return isSocksPort(port) ? port : null;
}

export type AddAppResult = { ok: true; apps: string[] } | { ok: false; reason: "invalid" | "duplicate" | "full" };

// Adds an application in its normal form; names are compared exactly, case included.
export function addApp(apps: readonly string[], text: string): AddAppResult {
  if (apps.length >= MAX_APP_ROUTES) return { ok: false, reason: "full" };
  const entry = isValidAppPath(text);
  if (entry === undefined) return { ok: false, reason: "invalid" };
  if (apps.includes(entry)) return { ok: false, reason: "duplicate" };
  return { ok: true, apps: [...apps, entry] };
}

export const removeApp = (apps: readonly string[], entry: string) => apps.filter((a) => a !== entry);

// An entry as listed: its file name, and its folder (null for a bare name, matched everywhere).
export function appEntryParts(entry: string): { file: string; folder: string | null } {
  const at = entry.lastIndexOf("/");
  return at < 0 ? { file: entry, folder: null } : { file: entry.slice(at + 1), folder: entry.slice(0, at) || "/" };
}

export const MAX_PROCESS_SEARCH = 255;
export const PROCESS_PAGE = 25;
export const PROCESS_CACHE_MS = 30_000;

export interface ProcessCache {
  list: string[] | null;
  failed: boolean;
  readAt: number;
}

// A picker opening reads the list again when there is none, the last read failed, or it is old.
export function processListStale(cache: ProcessCache, now: number): boolean {
  return cache.list === null || cache.failed || now - cache.readAt >= PROCESS_CACHE_MS;
}

export function filterProcesses(list: readonly string[], query: string): string[] {
  const q = query.slice(0, MAX_PROCESS_SEARCH).trim().toLowerCase();
  return q === "" ? [...list] : list.filter((name) => name.toLowerCase().includes(q));
}

export const SUB_DELETE_CONFIRM_MS = 4_000;
