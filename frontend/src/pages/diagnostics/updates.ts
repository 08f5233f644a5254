import type { StoreState } from "../../store";

// The update state and operations as the pages use them. They belong to the update flow of the
// store; until a store carries them, the updater reads as not enabled.
interface UpdateMembers {
  updaterEnabled: boolean;
  update: { version: string; currentVersion: string } | null;
  lastUpdateCheck: "latest" | "error" | null;
  updatePhase: "idle" | "checking" | "downloading" | "installing";
  checkUpdates(): Promise<void>;
  refreshUpdateStatus(): Promise<void>;
  installUpdate(): Promise<void>;
}

export interface UpdatesView {
  enabled: boolean;
  phase: UpdateMembers["updatePhase"];
  available: boolean;
  lastCheck: UpdateMembers["lastUpdateCheck"];
  // A manual check: toasts its outcome.
  check(): void;
  // A quiet check, as part of the diagnostics.
  refresh(): Promise<void>;
  install(): void;
}

export function updatesFrom(state: StoreState): UpdatesView {
  const u = state as unknown as Partial<UpdateMembers>;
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
