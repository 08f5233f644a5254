import type { RefreshSetting } from "../state/settings";
import type { SubscriptionMeta } from "./types";

// When subscriptions are refreshed and when device-limit checks are retried. Pure planning; the
// timers live in the runtime.

export const HOUR_MS = 3_600_000;
export const DEFAULT_INTERVAL_HOURS = 12;
export const MIN_WAIT_MS = 5_000;
// setTimeout treats longer waits as 0 and would fire at once, over and over.
export const MAX_WAIT_MS = 2_147_483_647;
export const RETRY_DELAYS_MS = [60_000, 120_000, 240_000] as const;
export const BUSY_RETRY_MS = 60_000;
export const DEVICE_RETRY_PERIOD_MS = 30_000;
export const DEVICE_RETRY_WINDOW_MS = 600_000;
export const FOCUS_RETRY_GAP_MS = 2_000;

// The refresh interval in ms, or null when refreshing is off.
export function refreshIntervalMs(setting: RefreshSetting, meta: SubscriptionMeta | undefined): number | null {
  if (setting === "off") return null;
  let hours: number;
  if (setting === "provider") {
    const given = meta?.updateIntervalHours;
    hours = typeof given === "number" && Number.isFinite(given) && given > 0 ? Math.max(1, given) : DEFAULT_INTERVAL_HOURS;
  } else {
    hours = setting;
  }
  return Math.min(hours * HOUR_MS, Number.MAX_SAFE_INTEGER);
}

// The first run is due one interval after the last load, or after now when that lies ahead.
export function firstDueAt(updatedAt: number, now: number, intervalMs: number): number {
  return Math.min(updatedAt, now) + intervalMs;
}

// How long a timer waits for a due time; on an early wake-up it is asked again.
export function waitFor(dueAt: number, now: number): number {
  return Math.min(MAX_WAIT_MS, Math.max(MIN_WAIT_MS, dueAt - now));
}

// After a failed run: the next due time and the retry count.
export function afterFailure(retries: number, now: number, intervalMs: number): { dueAt: number; retries: number } {
  const delay = RETRY_DELAYS_MS[retries];
  if (delay === undefined) return { dueAt: now + intervalMs, retries: 0 };
  return { dueAt: now + delay, retries: retries + 1 };
}

// Whether the device-limit problem that started at `since` is still in its automatic retry window.
export function deviceRetrying(since: number, now: number): boolean {
  return now - since < DEVICE_RETRY_WINDOW_MS;
}
