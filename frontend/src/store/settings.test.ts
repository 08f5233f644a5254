import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { AppStore } from "./createAppStore";
import { flush, scriptedNative, startedStore, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";
import type { Settings } from "../logic/state/settings";

let native: Native;
let store: AppStore;
const s = () => store.getState();
const LOCKED = "Отключитесь, чтобы изменить параметры подключения.";

beforeEach(async () => {
  vi.useFakeTimers();
  native = scriptedNative({
    read_state: () => ({ value: stateText(storedProfile()) }),
    tun_support: () => ({ value: { supported: true, ready: true, action: "none" } }),
  });
  store = await startedStore(native);
});
afterEach(() => {
  store.dispose();
  vi.useRealTimers();
});

it.each([
  ["a changed mode while connected", true, { mode: "tun" }, false, true],
  ["the same mode while connected", true, { mode: "proxy" }, true, false],
  ["the SOCKS port while connected, even unchanged", true, { socksPort: 10808 }, false, true],
  ["allowLan while connected", true, { allowLan: false }, false, true],
  ["the language while connected", true, { lang: "en" }, true, false],
  ["the SOCKS port while disconnected", false, { socksPort: 20000 }, true, false],
  ["an invalid MTU", false, { tunMtu: 1450 }, false, false],
  ["an unsupported mode", false, { mode: "dpi", lang: "en" }, false, false],
] as [string, boolean, Partial<Settings>, boolean, boolean][])("%s", async (_name, connected, patch, applied, locked) => {
  if (connected) await s().connect();
  const before = s().settings;
  expect(s().updateSettings(patch)).toBe(applied);
  expect(s().settings === before).toBe(!applied);
  expect(s().shownToasts.some((t) => t.text === LOCKED)).toBe(locked);
});

it("a mode change out of error clears the error", async () => {
  native.handlers.core_start = () => ({ reject: { code: "port_busy", message: "" } });
  await s().connect();
  expect(s().status).toBe("error");
  s().updateSettings({ mode: "tun" });
  expect(s()).toMatchObject({ status: "disconnected", error: null });
});

it("a new latency method drops the old answers, including those still on their way", async () => {
  native.hold("probe_config");
  const first = s().servers[0]!;
  const pending = s().probe(first);
  await flush();
  expect(s().testing).toEqual({ [first.id]: true });
  s().updateSettings({ pingMode: "tcp" });
  expect(s()).toMatchObject({ pings: {}, testing: {}, currentPing: null });
  native.take("probe_config").resolve(55);
  await pending;
  expect(s().pings).toEqual({});
  native.release("probe_config");
  await s().probe(first);
  expect(s().pings).toEqual({ [first.id]: 30 });
  expect(native.argsOf("probe_tcp")).toEqual([{ address: "s0.example.com", port: 443 }]);
});

it("shows the error text in the current language", async () => {
  native.handlers.core_start = () => ({ reject: { code: "port_busy", message: "" } });
  await s().connect();
  s().updateSettings({ lang: "en" });
  expect(s().error?.message).toBe("Close other VPN apps or change the local port in Settings.");
});
