// The update card and its schedule, from the update state. Pure.
import type { UpdateSnooze } from "../state/persisted";

export type UpdatePhase = "idle" | "checking" | "downloading" | "installing";
export interface UpdateInfo {
  version: string;
  currentVersion: string;
}

export const FIRST_CHECK_MS = 10_000;
export const CHECK_PERIOD_MS = 21_600_000;
export const SNOOZE_MS = 86_400_000;
export const SNOOZE_END_GRACE_MS = 1_000;
// The longest delay a browser timer takes; longer ones fire at once.
export const MAX_TIMER_MS = 2_147_483_647;

export function timerDelay(ms: number): number {
  if (!Number.isFinite(ms)) return MAX_TIMER_MS;
  return Math.min(Math.max(0, Math.ceil(ms)), MAX_TIMER_MS);
}

export function isSnoozed(update: UpdateInfo | null, snooze: UpdateSnooze | null, now: number): boolean {
  return !!update && !!snooze && snooze.version === update.version && snooze.until > now;
}

export function updateBanner(update: UpdateInfo | null, snooze: UpdateSnooze | null, phase: UpdatePhase, now: number): UpdateInfo | null {
  if (!update) return null;
  if (phase === "downloading" || phase === "installing") return update;
  return isSnoozed(update, snooze, now) ? null : update;
}

// Progress payloads come from outside: anything but a finite fraction is unknown.
export function progressFraction(value: number | null | undefined): number | null {
  if (value == null || !Number.isFinite(value)) return null;
  return Math.min(Math.max(value, 0), 1);
}

export interface UpdateCardView {
  line: { key: "upd_installing" | "upd_downloading"; percent: number | null } | { versions: string };
  // Bar width in percent, indeterminate while the size is unknown; none while idle.
  bar: { width: number; indeterminate: boolean } | null;
  canInstall: boolean;
  canLater: boolean;
}

export function updateCard(update: UpdateInfo, phase: UpdatePhase, progress: number | null): UpdateCardView {
  const fraction = progressFraction(progress);
  const busy = phase === "downloading" || phase === "installing";
  const percent = fraction === null ? null : Math.round(fraction * 100);
  return {
    line:
      phase === "installing"
        ? { key: "upd_installing", percent: null }
        : phase === "downloading"
          ? { key: "upd_downloading", percent }
          : { versions: `Zelvik VPN ${update.currentVersion} → ${update.version}` },
    bar: !busy
      ? null
      : phase === "installing"
        ? { width: 100, indeterminate: false }
        : percent === null
          ? { width: 35, indeterminate: true }
          : { width: percent, indeterminate: false },
    canInstall: phase === "idle",
    canLater: !busy,
  };
}
