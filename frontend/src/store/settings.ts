import { isValidSettingsPatch, touchesConnection } from "../logic/state/settings";
import type { Actions, Ctx, StoreData } from "./types";

// Settings changes: invalid patches are refused; connection settings are locked while a
// connection is up; a new latency method starts the latency tables afresh.
export function settingsSlice(ctx: Ctx): Pick<Actions, "updateSettings"> {
  return {
    updateSettings(patch) {
      const state = ctx.get();
      if (!isValidSettingsPatch(patch)) return false;
      if (state.busy && touchesConnection(state.settings, patch)) {
        ctx.actions.toast("info", { key: "connection_settings_locked" });
        return false;
      }
      if (patch.mode !== undefined && !state.supportedModes.includes(patch.mode)) return false;
      const change: Partial<StoreData> = { settings: { ...state.settings, ...patch } };
      if (patch.mode !== undefined && patch.mode !== state.settings.mode) {
        change.storedError = null;
        change.status = "disconnected";
      }
      if (patch.pingMode !== undefined && patch.pingMode !== state.settings.pingMode) {
        ctx.counters.latencyGen++;
        ctx.counters.latencyMethod = patch.pingMode;
        change.pings = {};
        change.testing = {};
        change.currentPing = null;
      }
      ctx.set(change);
      return true;
    },
  };
}
