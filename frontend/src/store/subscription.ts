import { serverWord, subscriptionErrorKey, translate } from "../i18n";
import {
  applyLoadFailure,
  applyLoadSuccess,
  checkDesktopSubscriptionUrl,
  DEVICE_RETRY_WINDOW_MS,
  fetchSubscriptionProfile,
  refreshIntervalMs,
  rewriteSubLink,
  type FetchIo,
  type Profile,
  type SubscriptionError,
} from "../logic/subscription";
import { createDeviceRetryRunner } from "../runtime/deviceRetryRunner";
import { createRefreshRunner } from "../runtime/refreshRunner";
import { ALREADY_ADDED } from "./connectTexts";
import { inBoth, type TextSource } from "./textSource";
import type { Actions, Ctx } from "./types";

export const FETCH_TIMEOUT_MS = 27_000;

// Loading the one subscription, its refresh schedule, the device-limit retries and the intake of
// deep links. Only one load runs at a time.
export function subscriptionSlice(ctx: Ctx) {
  const { deps, counters } = ctx;

  const io: FetchIo = {
    request: (url, headers) => deps.commands.fetchSubscription(url, headers),
    now: () => deps.clock.now(),
    after(ms) {
      let id: ReturnType<typeof deps.clock.setTimer> | null = null;
      const done = new Promise<void>((resolve) => {
        id = deps.clock.setTimer(resolve, ms);
      });
      return { done, cancel: () => deps.clock.clearTimer(id) };
    },
  };

  const errorText = (error: SubscriptionError): TextSource => ({
    key: error.code === "invalid_url" ? "err_desktop_sub_url" : subscriptionErrorKey(error.code),
  });

  const loadSubscription: Actions["loadSubscription"] = async (text, options = {}) => {
    const silent = options.silent === true;
    if (counters.loading) return false;
    const checked = checkDesktopSubscriptionUrl(text, deps.config.subscriptionHost);
    if (!checked.ok) {
      if (!silent) ctx.actions.toast("error", errorText(checked.error));
      return false;
    }
    const url = checked.value;
    counters.loading = true;
    ctx.set({ refreshing: true });
    const { device, version, settings } = ctx.get();
    let outcome;
    try {
      outcome = await fetchSubscriptionProfile(
        url,
        device,
        {
          timeoutMs: FETCH_TIMEOUT_MS,
          jsonFallbackHosts: [deps.config.subscriptionHost],
          defaultHost: deps.config.subscriptionHost,
          preferJson: true,
          version,
          lang: settings.lang,
          telegramLinkHost: deps.config.telegramLinkHost,
        },
        io,
      );
    } finally {
      counters.loading = false;
      ctx.set({ refreshing: false });
    }
    const state = ctx.get();
    if (options.expectedProfile !== undefined && state.profile !== options.expectedProfile) return false;
    if (outcome.ok) {
      const change = applyLoadSuccess(state, outcome.value, silent);
      ctx.set({ profile: change.profile, selectedId: change.selectedId, pings: change.pings, subProblem: change.subProblem });
      if (change.toast === "device_limit_resolved") ctx.actions.toast("success", { key: "device_limit_resolved" });
      else if (change.toast === "sub_updated") {
        const n = change.profile.servers.length;
        ctx.actions.toast(
          "success",
          inBoth((lang) => `${translate(lang, "sub_updated")}: ${n} ${serverWord(lang, n)}`),
        );
      }
      return true;
    }
    const change = applyLoadFailure(state, url, outcome.error, silent, deps.clock.now());
    ctx.set({ subProblem: change.subProblem });
    if (change.toast) ctx.actions.toast("error", errorText(outcome.error));
    return false;
  };

  const refresh: Actions["refresh"] = async () => {
    const { profile } = ctx.get();
    if (!profile) return false;
    return loadSubscription(profile.url, { expectedProfile: profile });
  };

  const removeProfile: Actions["removeProfile"] = async () => {
    const { settings, busy } = ctx.get();
    if (settings.mode !== "dpi" && busy) await ctx.actions.disconnect(false);
    ctx.set({ subProblem: null, profile: null, selectedId: null, pings: {}, page: "home" });
  };

  // A retry answers for the profile of its start: one removed or replaced meanwhile is not
  // brought back by it.
  const retryLoad = (url: string) => loadSubscription(url, { silent: true, expectedProfile: ctx.get().profile });

  const retryDeviceLimit: Actions["retryDeviceLimit"] = () => {
    const problem = ctx.get().subProblem;
    if (counters.loading || problem?.code !== "device_limit") return;
    const now = deps.clock.now();
    if (now - problem.since >= DEVICE_RETRY_WINDOW_MS) ctx.set({ subProblem: { ...problem, since: now } });
    void retryLoad(problem.url);
  };

  const dismissDeviceLimit: Actions["dismissDeviceLimit"] = () => {
    const problem = ctx.get().subProblem;
    if (problem?.code === "device_limit") ctx.set({ subProblem: { ...problem, dismissed: true } });
  };

  // Deep links: only the last waiting one counts.
  const intake = async () => {
    const links = await deps.commands.takePendingLinks();
    const last = links.at(-1);
    if (last === undefined) return;
    const checked = checkDesktopSubscriptionUrl(rewriteSubLink(last, deps.config.deepLinkScheme), deps.config.subscriptionHost);
    const state = ctx.get();
    if (!checked.ok) {
      ctx.actions.toast("error", { key: "err_desktop_sub_url" });
      return;
    }
    const url = checked.value;
    if (!state.profile && !counters.loading && (state.status === "disconnected" || state.status === "error")) {
      if (await loadSubscription(url)) ctx.set({ page: "home" });
    } else if (url === state.profile?.url) {
      ctx.set({ page: "home" });
      ctx.actions.toast("info", { text: ALREADY_ADDED });
    } else {
      ctx.set({ pendingLink: url });
    }
  };

  const refreshRunner = createRefreshRunner(deps.clock, {
    isLoading: () => counters.loading,
    load: () => {
      const { profile } = ctx.get();
      return profile ? loadSubscription(profile.url, { silent: true, expectedProfile: profile }) : Promise.resolve(false);
    },
  });
  const deviceRunner = createDeviceRetryRunner(deps.clock, {
    problem: () => ctx.get().deviceLimit,
    visible: () => !deps.hidden(),
    isLoading: () => counters.loading,
    load: (url) => void retryLoad(url),
    tick: () => ctx.set({}),
  });

  // The refresh schedule restarts whenever the profile, its setting or readiness changes.
  let scheduleKey: { profile: Profile | null; setting: unknown; active: boolean } | null = null;
  const syncSchedules = () => {
    const { ready, profile, device, settings } = ctx.get();
    const active = ready && profile !== null && device !== null && settings.subscriptionRefresh !== "off";
    const key = { profile, setting: settings.subscriptionRefresh, active };
    if (!scheduleKey || key.profile !== scheduleKey.profile || key.setting !== scheduleKey.setting || key.active !== scheduleKey.active) {
      scheduleKey = key;
      const interval = profile ? refreshIntervalMs(settings.subscriptionRefresh, profile.meta) : null;
      if (active && profile && interval !== null) refreshRunner.start({ intervalMs: interval, updatedAt: profile.updatedAt });
      else refreshRunner.stop();
    }
    deviceRunner.sync();
  };

  return {
    actions: { loadSubscription, refresh, removeProfile, retryDeviceLimit, dismissDeviceLimit },
    intake,
    syncSchedules,
    focus: () => deviceRunner.focus(),
    dispose: () => {
      refreshRunner.stop();
      deviceRunner.stop();
    },
  };
}
