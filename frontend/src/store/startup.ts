import type { CoreStatus } from "../bridge";
import type { Unlisten } from "../framework";
import { parseStateText } from "../logic/state/persisted";
import { supportedModes } from "./derive";
import type { Ctx } from "./types";

// Start-up, once per page life: listeners first (so that a core exit during start-up is not
// lost), then the state, device and version together, then the core status, then ready.

export interface StartHooks {
  enablePersistence(): void;
  intake(): Promise<void>;
  focus(): void;
  // Whether the page was disposed meanwhile.
  disposed(): boolean;
  keep(unlisten: Unlisten): void;
}

const settle = async <T>(p: Promise<T>): Promise<T | null> => {
  try {
    return await p;
  } catch {
    return null;
  }
};

export async function startUp(ctx: Ctx, hooks: StartHooks): Promise<void> {
  const { deps, counters } = ctx;
  let exitDuringStart = false;

  const onCoreExit = () => {
    if (!ctx.get().ready) {
      exitDuringStart = true;
      return;
    }
    const { status } = ctx.get();
    if (status !== "connected" && status !== "connecting") return;
    counters.connectGen++;
    ctx.set({ status: "error", storedError: { code: "core_exit", source: { key: "err_core_exit" } } });
  };
  const whenReady = (fn: () => void) => () => {
    if (ctx.get().ready) fn();
  };
  const listening = await Promise.all([
    settle(deps.events.onCoreExit(onCoreExit)),
    settle(deps.events.onTrayToggle(whenReady(() => void ctx.actions.toggle()))),
    settle(deps.events.onDeepLink(whenReady(() => void hooks.intake()))),
    settle(deps.events.onNotificationClick(whenReady(() => ctx.set({ page: "home" })))),
    settle(deps.onFocus(whenReady(hooks.focus))),
  ]);
  for (const unlisten of listening) if (unlisten) hooks.keep(unlisten);
  if (hooks.disposed()) return;

  let readFailed = false;
  const [text, device, tun, version] = await Promise.all([
    deps.commands.readState().catch(() => {
      readFailed = true;
      return null;
    }),
    settle(deps.commands.deviceInfo()),
    settle(deps.commands.tunSupport()),
    settle(deps.appVersion()),
  ]);
  const modes = supportedModes(tun, device);
  const { state, problem } = parseStateText(text, modes, deps.config.subscriptionHost);
  ctx.set({
    device,
    tun,
    version: version || "1.0.0",
    profile: state.profile,
    selectedId: state.selectedId,
    settings: state.settings,
    pings: state.pings,
    referralDismissed: state.referralDismissed,
    notified: state.notified,
    subProblem: state.subProblem,
    updateSnooze: state.updateSnooze,
  });
  counters.latencyMethod = state.settings.pingMode;
  if (readFailed || problem) ctx.actions.toast("error", { key: "err_saved_state" });

  const adopt = (status: CoreStatus | null) => {
    if (status?.running) {
      const mode = modes.includes(status.mode as never) ? (status.mode as typeof state.settings.mode) : ctx.get().settings.mode;
      ctx.set({ status: "connected", connectedAt: status.startedAt, settings: { ...ctx.get().settings, mode } });
    } else {
      ctx.set({ status: "disconnected" });
    }
  };
  adopt(await settle(deps.commands.coreStatus()));
  // An exit reported while the status was being read: read it again.
  if (exitDuringStart) adopt(await settle(deps.commands.coreStatus()));
  if (hooks.disposed()) return;

  ctx.set({ ready: true });
  if (!readFailed) hooks.enablePersistence();
  void deps.commands.setCloseToTray(ctx.get().settings.closeToTray);
  void deps.commands
    .setPresence(null)
    .then((v) => ctx.set({ sharePresence: v }))
    .catch(() => ctx.set({ sharePresence: false }));
  if (device?.os === "Windows") void ctx.actions.reloadZapretProfiles();
  void hooks.intake();
}
