import type { Commands } from "../bridge/commands";
import type { Events } from "../bridge/events";
import type { Unlisten } from "../framework";
import type { Lang } from "../i18n";
import { daysLeft, type Usage } from "../logic/subscription";
import type { UpdateSnooze } from "../logic/state/persisted";
import { EXPIRY_FIRST_MS, EXPIRY_PERIOD_MS, expiryNotice } from "../logic/update/expiry";
import { sameLabels, trayLabels, type TrayLabels } from "../logic/update/tray";
import {
  CHECK_PERIOD_MS,
  FIRST_CHECK_MS,
  SNOOZE_END_GRACE_MS,
  SNOOZE_MS,
  timerDelay,
  updateBanner,
  type UpdateInfo,
  type UpdatePhase,
} from "../logic/update/updates";
import type { AppStore } from "../store";
import type { StoreState } from "../store/types";
import type { Clock, TimerId } from "./clock";

// The three small schedules of the page that talk to the native side: the update flow, the
// subscription-expiry notifications and the tray labels. They ride on the store: the state they
// add is merged into its snapshot.

export interface UpdateState {
  updaterEnabled: boolean;
  update: UpdateInfo | null;
  lastUpdateCheck: "latest" | "error" | null;
  updatePhase: UpdatePhase;
  updateProgress: number | null;
  updateSnooze: UpdateSnooze | null;
  notified: string[];
}

export interface UpdateMembers extends UpdateState {
  updateBanner: UpdateInfo | null;
  latestVersion: string | null;
  refreshUpdateStatus(): Promise<void>;
  checkUpdates(): Promise<void>;
  installUpdate(): Promise<void>;
  snoozeUpdate(): void;
}

export type FlowState = StoreState & UpdateMembers;

export interface FlowStore {
  getState(): FlowState;
  subscribe(listener: () => void): () => void;
  start(): Promise<void>;
  dispose(): void;
}

export interface FlowDeps {
  commands: Pick<Commands, "updaterEnabled" | "updaterCheck" | "updaterDownload" | "updaterInstall" | "setTray" | "coreStop">;
  events: Pick<Events, "onUpdaterProgress">;
  notify(title: string, body: string): Promise<boolean>;
  clock: Clock;
}

export function withPageFlows(base: AppStore, deps: FlowDeps): FlowStore {
  const { clock, commands } = deps;
  const listeners = new Set<() => void>();
  let own: UpdateState = {
    updaterEnabled: false,
    update: null,
    lastUpdateCheck: null,
    updatePhase: "idle",
    updateProgress: null,
    updateSnooze: null,
    notified: [],
  };
  // Moved on when a snooze ends, so that the derived banner is computed again.
  let tick = 0;
  let cache: { base: StoreState; own: UpdateState; tick: number; state: FlowState } | null = null;
  const notify = () => {
    for (const l of [...listeners]) l();
  };
  const set = (patch: Partial<UpdateState>) => {
    own = { ...own, ...patch };
    notify();
  };
  // The snooze and the sent expiry keys are also written with the stored state.
  const setKept = (patch: Partial<Pick<UpdateState, "updateSnooze" | "notified">>) => {
    set(patch);
    base.getState().setPersisted(patch);
  };

  const timers = new Set<TimerId>();
  const later = (fn: () => void, ms: number): TimerId => {
    const id = clock.setTimer(() => {
      timers.delete(id);
      fn();
    }, timerDelay(ms));
    timers.add(id);
    return id;
  };
  const cancel = (id: TimerId | null) => {
    if (id === null) return;
    clock.clearTimer(id);
    timers.delete(id);
  };

  // --- update flow ---
  const check = async (manual: boolean) => {
    if (!own.updaterEnabled || own.updatePhase !== "idle") return;
    set({ updatePhase: "checking" });
    const s = base.getState();
    try {
      const update = await commands.updaterCheck();
      set({ update, lastUpdateCheck: update ? null : "latest" });
      if (manual && update) setKept({ updateSnooze: null });
      if (manual && !update) s.toast("success", { key: "upd_latest" });
    } catch {
      set({ lastUpdateCheck: "error" });
      if (manual) s.toast("error", { key: "upd_check_failed" });
    } finally {
      set({ updatePhase: "idle" });
    }
  };

  const installUpdate = async () => {
    if (!own.update || own.updatePhase !== "idle") return;
    set({ updatePhase: "downloading", updateProgress: null });
    let stopped = false;
    let wasConnected = false;
    try {
      await commands.updaterDownload();
      set({ updatePhase: "installing" });
      const { status } = base.getState();
      if (status === "connected" || status === "connecting") {
        wasConnected = status === "connected";
        stopped = true;
        await base.getState().disconnect(true);
      }
      await commands.updaterInstall();
    } catch {
      const s = base.getState();
      s.toast("error", { key: "upd_error" });
      if (wasConnected && s.status === "disconnected") void s.connect();
      // Stopped with a reconnect in mind that will not come: the relay goes back to direct.
      else if (stopped) void commands.coreStop(false);
    } finally {
      set({ updatePhase: "idle", updateProgress: null });
    }
  };

  let snoozeTimer: TimerId | null = null;
  const armSnooze = () => {
    cancel(snoozeTimer);
    snoozeTimer = null;
    const snooze = own.updateSnooze;
    if (!snooze) return;
    const due = snooze.until + SNOOZE_END_GRACE_MS;
    const fire = () => {
      snoozeTimer = null;
      // A long snooze is waited out in steps that a timer can hold.
      if (clock.now() < due) return armSnooze();
      tick++;
      notify();
    };
    if (clock.now() < due) snoozeTimer = later(fire, due - clock.now());
  };
  const snoozeUpdate = () => {
    if (!own.update) return;
    setKept({ updateSnooze: { version: own.update.version, until: clock.now() + SNOOZE_MS } });
    armSnooze();
  };

  // --- expiry notifications ---
  const notifyExpiry = (usage: Usage | undefined) => {
    const s = base.getState();
    if (!s.profile) return;
    const notice = expiryNotice({
      profileId: s.profile.id,
      expire: usage?.expire,
      daysLeft: daysLeft(usage, clock.now()),
      notified: own.notified,
      lang: s.settings.lang,
      t: s.t,
    });
    if (!notice) return;
    setKept({ notified: notice.notified });
    deps.notify(notice.title, notice.body).catch(() => {
      // A refused or failed notification is not shown again: the key stays recorded.
    });
  };
  const currentUsage = (s: StoreState): Usage | undefined => {
    const problem = s.subProblem;
    if (problem && s.profile && problem.url === s.profile.url && problem.detail?.meta.usage) return problem.detail.meta.usage;
    return s.profile?.meta.usage;
  };

  // --- tray ---
  let sentTray: TrayLabels | null = null;
  const syncTray = (s: StoreState) => {
    if (!s.ready) return;
    const labels = trayLabels({
      lang: s.settings.lang as Lang,
      t: s.t,
      status: s.status,
      vpnMode: s.settings.mode !== "dpi",
      serverName: s.selected?.name ?? null,
      expiryDays: s.offerRenew ? daysLeft(s.usage ?? undefined, clock.now()) : undefined,
    });
    if (sameLabels(sentTray, labels)) return;
    sentTray = labels;
    void commands.setTray(labels);
  };

  // --- following the store ---
  let seen: { ready: boolean; profileUpdatedAt: number | null; problem: unknown } = { ready: false, profileUpdatedAt: null, problem: null };
  let expiryTimer: TimerId | null = null;
  const unlisteners: Unlisten[] = [];
  let disposed = false;

  const onReady = async (s: StoreState) => {
    own = { ...own, updateSnooze: s.updateSnooze, notified: s.notified };
    armSnooze();
    const enabled = await commands.updaterEnabled();
    if (disposed || !enabled) return;
    set({ updaterEnabled: true });
    const periodic = () => {
      void check(false);
      later(periodic, CHECK_PERIOD_MS);
    };
    later(periodic, FIRST_CHECK_MS);
    try {
      const unlisten = await deps.events.onUpdaterProgress((p) => set({ updateProgress: p }));
      if (disposed) unlisten();
      else unlisteners.push(unlisten);
    } catch {
      // No progress: the bar stays indeterminate.
    }
  };

  const follow = () => {
    const s = base.getState();
    if (s.ready && !seen.ready) void onReady(s);
    if (s.ready) {
      const updatedAt = s.profile?.updatedAt ?? null;
      // A profile appeared: the first expiry check after 3 s, then every 6 hours.
      if (updatedAt !== null && seen.profileUpdatedAt === null) {
        cancel(expiryTimer);
        const periodic = () => {
          notifyExpiry(currentUsage(base.getState()));
          expiryTimer = later(periodic, EXPIRY_PERIOD_MS);
        };
        expiryTimer = later(periodic, EXPIRY_FIRST_MS);
      } else if (updatedAt === null) {
        cancel(expiryTimer);
        expiryTimer = null;
      } else if (updatedAt !== seen.profileUpdatedAt) {
        notifyExpiry(s.profile?.meta.usage);
      }
      // An account problem of the current subscription, with the usage it carried.
      if (s.subProblem !== seen.problem && s.subProblem && s.profile && s.subProblem.url === s.profile.url) {
        notifyExpiry(s.subProblem.detail?.meta.usage);
      }
      seen = { ready: true, profileUpdatedAt: updatedAt, problem: s.subProblem };
    }
    syncTray(s);
    notify();
  };
  const unsubscribeBase = base.subscribe(follow);

  const members = {
    refreshUpdateStatus: () => check(false),
    checkUpdates: () => check(true),
    installUpdate,
    snoozeUpdate,
  };

  return {
    getState() {
      const b = base.getState();
      if (cache && cache.base === b && cache.own === own && cache.tick === tick) return cache.state;
      const state: FlowState = {
        ...b,
        ...own,
        ...members,
        updateBanner: updateBanner(own.update, own.updateSnooze, own.updatePhase, clock.now()),
        latestVersion: own.update?.version ?? null,
      };
      cache = { base: b, own, tick, state };
      return state;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    start: () => base.start(),
    dispose() {
      disposed = true;
      unsubscribeBase();
      for (const id of timers) clock.clearTimer(id);
      timers.clear();
      for (const u of unlisteners.splice(0)) u();
      base.dispose();
    },
  };
}
