/** Xray configurations: the single-link configuration, the run configuration and the probe configuration. */
export { buildProbeConfig, buildRunConfig, type ConfigSource } from "./runConfig";
export { INVALID_OPTIONS, type RunOptions } from "./runOptions";
export { singleLinkConfig } from "./singleLink";
export { CHOOSE_APPS_FIRST, NO_VPN_TARGET } from "./adaptRouting";
export { isValidAppPath, isValidAppRoutes, MAX_APP_ROUTES, type AppRoutes, type AppRoutesMode } from "./appPaths";
export { routingHostsFrom, type RoutingHosts } from "./constants";
export { tunInbound, type TunOptions, type TunPlatform } from "./tun";
export type { Result } from "./result";
export type { Json, JsonObject } from "./json";
