import type { UpdateMembers } from "../../runtime/pageFlows";
import type { StoreState } from "../../store";

// The update state and operations as the pages use them. They come from the update flow that rides
// on the store; a store without it reads as an updater that is not enabled.
export interface UpdatesView {
  enabled: boolean;
  phase: UpdateMembers["updatePhase"];
  available: boolean;
  lastCheck: UpdateMembers["lastUpdateCheck"];
  // A manual check: toasts its outcome.
  check(): void;
  // A quiet check, as part of the diagnostics.
  refresh(): Promise<void>;
  // Starts the download and install of the update found.
  install(): void;
}

export function updatesFrom(state: StoreState): UpdatesView {
  const u = state as StoreState & Partial<UpdateMembers>;
  return {
    enabled: u.updaterEnabled === true,
    phase: u.updatePhase ?? "idle",
    available: u.update != null,
    lastCheck: u.lastUpdateCheck ?? null,
    check: () => void u.checkUpdates?.(),
    refresh: async () => {
      await u.refreshUpdateStatus?.();
    },
    install: () => void u.installUpdate?.(),
  };
}
