import { defaultSettings } from "../logic/state/settings";
import { connectionSlice } from "./connection";
import { createContainer } from "./container";
import { derive } from "./derive";
import { latencySlice } from "./latency";
import { miscSlice } from "./misc";
import { persistence } from "./persistence";
import { polling } from "./polling";
import { settingsSlice } from "./settings";
import { startUp } from "./startup";
import { subscriptionSlice } from "./subscription";
import { toastSlice } from "./toasts";
import type { Actions, Ctx, Derived, StoreData, StoreDeps, StoreState } from "./types";
import type { Unlisten } from "../framework";

export interface AppStore {
  getState(): StoreState;
  subscribe(listener: () => void): () => void;
  // Runs the start-up once; later calls share the first.
  start(): Promise<void>;
  dispose(): void;
}

export function initialData(): StoreData {
  return {
    ready: false,
    page: "home",
    pendingLink: null,
    profile: null,
    selectedId: null,
    settings: defaultSettings(),
    pings: {},
    testing: {},
    status: "disconnected",
    connectedAt: 0,
    storedError: null,
    speed: { up: 0, down: 0 },
    sessionTraffic: { up: 0, down: 0 },
    currentPing: null,
    refreshing: false,
    device: null,
    tun: null,
    zapretProfiles: "loading",
    version: "1.0.0",
    toasts: [],
    subProblem: null,
    referralDismissed: false,
    sharePresence: null,
    savingPresence: false,
    notified: [],
    updateSnooze: null,
  };
}

// The page's one store, without React: the native side, time and visibility come in `deps`.
export function createAppStore(deps: StoreDeps): AppStore {
  let data = initialData();
  let derived: Derived | null = null;
  const actions = {} as Actions;
  const snapshot = (): StoreState => {
    const previous = derived ? { derived, lang: container.get().settings.lang, toasts: container.get().toasts } : null;
    derived = derive(data, deps.clock.now(), previous);
    return { ...data, ...derived, ...actions };
  };
  const container = createContainer<StoreState>({ ...data, ...derive(data, deps.clock.now(), null), ...actions });

  const ctx: Ctx = {
    deps,
    get: () => container.get(),
    set(patch) {
      data = { ...data, ...patch };
      container.replace(snapshot());
    },
    counters: { connectGen: 0, latencyGen: 0, latencyMethod: "https", failed: new Set(), loading: false },
    actions,
  };

  const subscription = subscriptionSlice(ctx);
  const saved = persistence(ctx);
  const polls = polling(ctx);
  Object.assign(actions, toastSlice(ctx), connectionSlice(ctx), latencySlice(ctx), settingsSlice(ctx), miscSlice(ctx), subscription.actions, {
    saveState: saved.saveState,
  });
  data = { ...data };
  container.replace(snapshot());

  // Effects that follow the state: persistence, polling, schedules and auto-connect.
  let autoConnectDone = false;
  const autoConnect = (s: StoreState) => {
    if (autoConnectDone || !s.ready || !s.device) return;
    if (s.settings.mode !== "dpi" && !s.profile) return;
    if (s.settings.mode === "dpi" && s.zapretProfiles === "loading") return;
    autoConnectDone = true;
    if (s.settings.autoConnect && s.status === "disconnected") void actions.connect();
  };
  container.subscribe(() => {
    const s = container.get();
    saved.observe(s);
    polls.observe(s);
    subscription.syncSchedules();
    autoConnect(s);
  });

  let started: Promise<void> | null = null;
  let disposed = false;
  const unlisteners: Unlisten[] = [];
  return {
    getState: container.get,
    subscribe: container.subscribe,
    start() {
      started ??= startUp(ctx, {
        enablePersistence: () => saved.enable(container.get()),
        intake: subscription.intake,
        focus: subscription.focus,
        disposed: () => disposed,
        keep: (unlisten) => (disposed ? unlisten() : unlisteners.push(unlisten)),
      });
      return started;
    },
    dispose() {
      disposed = true;
      for (const unlisten of unlisteners.splice(0)) unlisten();
      saved.dispose();
      polls.dispose();
      subscription.dispose();
    },
  };
}
