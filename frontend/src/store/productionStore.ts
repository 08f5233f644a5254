import { commands, events, getBridge } from "../bridge";
import { buildConfig } from "../config/build";
import { routingHostsFrom, type RoutingHosts } from "../logic/xray";
import { systemClock } from "../runtime/clock";
import { createAppStore, type AppStore } from "./createAppStore";

// The store of the running page, on the real bridge and clock.
export function createPageStore(): AppStore {
  const routingHosts: RoutingHosts = routingHostsFrom(buildConfig.probeEndpoints, buildConfig.services.videoDomain) ?? {
    probeHosts: ["127.0.0.1", "127.0.0.1"],
    videoDomain: buildConfig.services.videoDomain,
  };
  return createAppStore({
    commands,
    events,
    appVersion: async () => (await getBridge()).appVersion(),
    openExternal: async (url) => (await getBridge()).openUrl(url),
    onFocus: async (callback) => (await getBridge()).window.onFocus(callback),
    hidden: () => document.hidden,
    clock: systemClock,
    config: {
      subscriptionHost: buildConfig.subscriptionHost,
      telegramLinkHost: buildConfig.telegram.linkHost,
      deepLinkScheme: buildConfig.deepLinkScheme,
      routingHosts,
    },
  });
}
