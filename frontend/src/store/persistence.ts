import { serialiseState } from "../logic/state/persisted";
import { debounce } from "../runtime/debounce";
import type { Ctx, StoreState } from "./types";

export const PERSIST_DELAY_MS = 300;

// The parts of the state that are written; a change of any of them (or of the status) starts
// the 300 ms timer again.
const WATCHED = ["profile", "selectedId", "settings", "pings", "referralDismissed", "status", "notified", "subProblem", "updateSnooze"] as const;

export function persistence(ctx: Ctx) {
  // Off until the state has been read; stays off for this page life when reading it failed, so
  // that the stored file is never replaced by defaults.
  let allowed = false;
  let last: StoreState | null = null;

  const write = () => {
    if (!allowed) return Promise.resolve();
    const s = ctx.get();
    const text = serialiseState({
      profile: s.profile,
      selectedId: s.selectedId,
      settings: s.settings,
      pings: s.pings,
      referralDismissed: s.referralDismissed,
      wasConnected: s.status === "connected",
      notified: s.notified,
      subProblem: s.subProblem,
      updateSnooze: s.updateSnooze,
    });
    return ctx.deps.commands.writeState(text).catch(() => {
      // A failed write is not retried; the next change writes everything again.
    });
  };
  const timer = debounce(ctx.deps.clock, PERSIST_DELAY_MS, () => void write());

  return {
    enable(state: StoreState) {
      allowed = true;
      last = state;
    },
    // Called after every change.
    observe(state: StoreState) {
      if (!allowed || !last) return;
      const previous = last;
      last = state;
      if (WATCHED.some((key) => previous[key] !== state[key])) timer.request();
      if (previous.settings.closeToTray !== state.settings.closeToTray) {
        void ctx.deps.commands.setCloseToTray(state.settings.closeToTray);
      }
    },
    saveState: async () => {
      timer.cancel();
      await write();
    },
    dispose: () => timer.cancel(),
  };
}
