import { vi } from "vitest";
import { createCommands } from "../../bridge/commands";
import { createEvents } from "../../bridge/events";
import type { Bridge } from "../../bridge";
import { routingHostsFrom } from "../../logic/xray";
import { systemClock } from "../../runtime/clock";
import { createAppStore, type AppStore } from "../createAppStore";
import type { StoreDeps } from "../types";

// A scripted native side for store tests: every command is recorded; answers come from a table
// of defaults, per-test overrides, or are held until the test releases them.

export type Reply = { value: unknown } | { reject: unknown };
export type Handler = (args: Record<string, unknown>) => Reply | Promise<Reply>;

export interface Held {
  cmd: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export const HOST = "sub.example.com";
export const SCHEME = "rirezudiz";

export const DEFAULTS: Record<string, Handler> = {
  read_state: () => ({ value: null }),
  write_state: () => ({ value: null }),
  device_info: () => ({ value: { hwid: "hw-1", os: "Linux", osVersion: "12", model: "PC", arch: "x86_64" } }),
  tun_support: () => ({ value: { supported: false, ready: false, action: "none" } }),
  core_status: () => ({ value: { running: false, mode: "", startedAt: 0, warning: null } }),
  core_start: (args) => ({ value: { running: true, mode: args.mode, startedAt: 1_000, warning: null } }),
  core_stop: () => ({ value: null }),
  core_traffic: () => ({ value: null }),
  set_close_to_tray: () => ({ value: null }),
  set_presence: () => ({ value: false }),
  take_pending_links: () => ({ value: [] }),
  probe_config: () => ({ value: 50 }),
  probe_tcp: () => ({ value: 30 }),
  probe_current: () => ({ value: 70 }),
  zapret_profiles: () => ({ value: ["a", "", "b", "a"] }),
  "plugin:app|version": () => ({ value: "1.0.11" }),
};

export function scriptedNative(overrides: Record<string, Handler> = {}) {
  const handlers: Record<string, Handler> = { ...DEFAULTS, ...overrides };
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const held: Held[] = [];
  const holding = new Set<string>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let hidden = false;
  const focus = new Set<() => void>();

  const invoke = async (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    calls.push({ cmd, args });
    if (holding.has(cmd)) {
      return new Promise((resolve, reject) => held.push({ cmd, args, resolve, reject }));
    }
    const handler = handlers[cmd];
    if (!handler) throw `command ${cmd} not found`;
    const reply = await handler(args);
    if ("reject" in reply) throw reply.reject;
    return reply.value;
  };
  const bridge = {
    invoke,
    listen: async (event: string, callback: (payload: unknown) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(callback);
      return () => set.delete(callback);
    },
  } as unknown as Bridge;
  const source = async () => bridge;

  const deps: StoreDeps = {
    commands: createCommands(source),
    events: createEvents(source),
    appVersion: async () => (await invoke("plugin:app|version")) as string,
    openExternal: async (url) => {
      await invoke("plugin:opener|open_url", { url });
    },
    onFocus: async (callback) => {
      focus.add(callback);
      return () => focus.delete(callback);
    },
    hidden: () => hidden,
    clock: systemClock,
    config: {
      subscriptionHost: HOST,
      telegramLinkHost: "t.example.org",
      deepLinkScheme: SCHEME,
      routingHosts: routingHostsFrom(["https://a.example/generate_204", "https://b.example/generate_204"], "video.example")!,
    },
  };

  return {
    deps,
    calls,
    handlers,
    // Commands sent, by name, in order.
    sent: (filter?: (cmd: string) => boolean) => calls.map((c) => c.cmd).filter(filter ?? (() => true)),
    count: (cmd: string) => calls.filter((c) => c.cmd === cmd).length,
    argsOf: (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    hold: (cmd: string) => holding.add(cmd),
    release: (cmd: string) => holding.delete(cmd),
    held,
    take(cmd: string): Held {
      const at = held.findIndex((h) => h.cmd === cmd);
      if (at < 0) throw new Error(`no held ${cmd}`);
      return held.splice(at, 1)[0]!;
    },
    emit(event: string, payload: unknown = null) {
      for (const l of listeners.get(event) ?? []) l(payload);
    },
    listening: (event: string) => listeners.get(event)?.size ?? 0,
    focus: () => focus.forEach((f) => f()),
    setHidden: (value: boolean) => {
      hidden = value;
    },
  };
}

export type Native = ReturnType<typeof scriptedNative>;

// Lets queued promise callbacks and due zero-delay timers run.
export const flush = () => vi.advanceTimersByTimeAsync(0);

export async function startedStore(native: Native): Promise<AppStore> {
  const store = createAppStore(native.deps);
  await store.start();
  await flush();
  return store;
}
