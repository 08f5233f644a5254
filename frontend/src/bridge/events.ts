import type { Unlisten } from "../framework";
import { updaterProgress } from "./answers";
import type { Bridge } from "./surface";

export type EventSource = () => Promise<Pick<Bridge, "listen">>;

// The native events the page reacts to. The signalling ones carry no payload worth reading.
export function createEvents(bridge: EventSource) {
  const signal =
    (event: string) =>
    async (callback: () => void): Promise<Unlisten> =>
      (await bridge()).listen(event, () => callback());
  return {
    onTrayToggle: signal("tray-toggle"),
    onCoreExit: signal("core-exit"),
    onDeepLink: signal("deep-link"),
    onNotificationClick: signal("notification-click"),
    // Progress 0..1, or null while the total size is unknown.
    onUpdaterProgress: async (callback: (progress: number | null) => void): Promise<Unlisten> =>
      (await bridge()).listen("updater-progress", (payload) => callback(updaterProgress(payload))),
  };
}

export type Events = ReturnType<typeof createEvents>;
