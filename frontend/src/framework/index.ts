// The page side of the native bridge: the only module that knows which transport is in use.
import type { BridgeClient, EventHandler, Unlisten } from "./client";
import { createDevBackend } from "./devBackend";
import { createPlugins, type Plugins } from "./plugins";
import { connect } from "./select";
import type { JsonArgs } from "./wire";

export type { BridgeClient, EventHandler, Unlisten } from "./client";
export { CHANNEL_CLOSED } from "./client";
export { NATIVE_EVENTS, PLUGIN_COMMANDS, type NativeEvent, type PermissionState, type Plugins } from "./plugins";
export type { JsonArgs } from "./wire";

let client: BridgeClient | null = null;
let plugins: Plugins | null = null;

// One client per page life, made on first use. The token is read from the URL at that moment.
export function bridgeClient(): BridgeClient {
  client ??= connect({
    location: window.location,
    fetch: (url, init) => window.fetch(url, init),
    openSocket: (url) => new WebSocket(url),
    // import.meta.env.DEV is false in production builds, which drops the stand-in entirely.
    ...(import.meta.env.DEV ? { devBackend: () => createDevBackend() } : {}),
  });
  return client;
}

export function invoke<T = unknown>(cmd: string, args?: JsonArgs): Promise<T> {
  return bridgeClient().invoke<T>(cmd, args);
}

export function listen(event: string, handler: EventHandler): Unlisten {
  return bridgeClient().listen(event, handler);
}

export function framework(): Plugins {
  plugins ??= createPlugins(bridgeClient());
  return plugins;
}

// Calls back whenever the page's window gains focus; the returned function stops it.
export function onWindowFocus(handler: () => void): Unlisten {
  window.addEventListener("focus", handler);
  return () => window.removeEventListener("focus", handler);
}

export function documentHidden(): boolean {
  return document.hidden;
}
