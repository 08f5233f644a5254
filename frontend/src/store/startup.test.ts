import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore, type AppStore } from "./createAppStore";
import { flush, scriptedNative, startedStore, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";

let native: Native;
let store: AppStore;
const s = () => store.getState();

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  store?.dispose();
  vi.useRealTimers();
});

describe("start-up", () => {
  it("registers the events before it reads the core status, then sends the ready-time commands once", async () => {
    native = scriptedNative();
    store = createAppStore(native.deps);
    await Promise.all([store.start(), store.start()]);
    await flush();
    expect(native.listening("core-exit")).toBe(1);
    const sent = native.sent();
    expect(sent.indexOf("core_status")).toBeGreaterThan(sent.indexOf("read_state"));
    expect(sent.slice(sent.indexOf("core_status"))).toEqual(["core_status", "set_close_to_tray", "set_presence", "take_pending_links"]);
    expect(native.argsOf("set_presence")).toEqual([{ enabled: null }]);
    expect(s()).toMatchObject({ ready: true, status: "disconnected", version: "1.0.11", sharePresence: false });
  });

  it("takes over a running core with its mode", async () => {
    native = scriptedNative({
      tun_support: () => ({ value: { supported: true, ready: true, action: "none" } }),
      core_status: () => ({ value: { running: true, mode: "tun", startedAt: 777, warning: null } }),
    });
    store = await startedStore(native);
    expect(s()).toMatchObject({ status: "connected", connectedAt: 777, settings: { mode: "tun" } });
  });

  it("starts a stored tun mode in proxy when the rights check fails", async () => {
    native = scriptedNative({ read_state: () => ({ value: stateText(null, { mode: "tun" }) }), tun_support: () => ({ reject: "x" }) });
    store = await startedStore(native);
    expect(s().settings.mode).toBe("proxy");
    expect(s().supportedModes).toEqual(["proxy"]);
  });

  it("reads the core status again when the core exits during start-up", async () => {
    let reads = 0;
    native = scriptedNative({
      core_status: () => {
        reads++;
        if (reads === 1) native.emit("core-exit");
        return { value: { running: reads === 1, mode: "proxy", startedAt: 5, warning: null } };
      },
    });
    store = await startedStore(native);
    expect(reads).toBe(2);
    expect(s().status).toBe("disconnected");
  });

  it.each([
    ["a failed read", { reject: "sealed file unreadable" }, 0],
    ["a text that is not JSON", { value: "{oops" }, 1],
  ])("%s shows the saved-state error; writes follow only when the file could be read", async (_name, reply, writes) => {
    native = scriptedNative({ read_state: () => reply });
    store = await startedStore(native);
    expect(s().shownToasts.map((t) => t.text)).toEqual([s().t("err_saved_state")]);
    s().updateSettings({ lang: "en" });
    await vi.advanceTimersByTimeAsync(1_000);
    await s().saveState();
    expect(native.count("write_state")).toBe(writes === 0 ? 0 : 2);
  });

  it("falls back to version 1.0.0 when the version is unknown", async () => {
    native = scriptedNative({ "plugin:app|version": () => ({ reject: "no" }) });
    store = await startedStore(native);
    expect(s().version).toBe("1.0.0");
  });

  it("removes its listeners when disposed, even those that arrive later", async () => {
    native = scriptedNative();
    store = createAppStore(native.deps);
    const starting = store.start();
    store.dispose();
    await starting;
    await flush();
    expect(native.listening("core-exit")).toBe(0);
    expect(native.count("core_status")).toBe(0);
  });

  it("connects once at start when auto-connect is on, and not again after a disconnect", async () => {
    native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile(), { autoConnect: true }) }) });
    store = await startedStore(native);
    expect(s().status).toBe("connected");
    await s().disconnect();
    await flush();
    expect(native.count("core_start")).toBe(1);
  });
});

describe("persistence", () => {
  beforeEach(async () => {
    native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile()) }) });
    store = await startedStore(native);
  });

  it("writes nothing before a change, then once 300 ms after the last of many changes", async () => {
    expect(native.count("write_state")).toBe(0);
    for (let i = 0; i < 10; i++) {
      s().updateSettings({ socksPort: 20000 + i });
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(native.count("write_state")).toBe(0);
    await vi.advanceTimersByTimeAsync(300);
    const writes = native.argsOf("write_state");
    expect(writes).toHaveLength(1);
    expect(JSON.parse(String(writes[0]!.data))).toMatchObject({ version: 1, settings: { socksPort: 20009 }, profile: { url: s().profile!.url } });
  });

  it("swallows a write failure", async () => {
    native.handlers.write_state = () => ({ reject: "disk full" });
    s().setReferralDismissed(true);
    await vi.advanceTimersByTimeAsync(300);
    expect(native.count("write_state")).toBe(1);
    expect(s().toasts).toEqual([]);
  });

  it("sends close-to-tray at ready and on its own change only", async () => {
    expect(native.argsOf("set_close_to_tray")).toEqual([{ enabled: true }]);
    s().updateSettings({ lang: "en" });
    s().updateSettings({ closeToTray: false });
    await flush();
    expect(native.argsOf("set_close_to_tray")).toEqual([{ enabled: true }, { enabled: false }]);
  });

  it("writes the connection status as wasConnected", async () => {
    await s().connect();
    await vi.advanceTimersByTimeAsync(300);
    expect(JSON.parse(String(native.argsOf("write_state").at(-1)!.data)).wasConnected).toBe(true);
  });
});
