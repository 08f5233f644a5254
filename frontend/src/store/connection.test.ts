import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStore } from "./createAppStore";
import { flush, scriptedNative, startedStore, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";
import type { Status } from "./types";

const ENGINE = new Set(["core_start", "core_stop", "core_status", "zapret_start"]);
const running = (mode = "proxy") => ({ running: true, mode, startedAt: 1_000, warning: null });

let native: Native;
let store: AppStore;
const s = () => store.getState();

beforeEach(() => {
  vi.useFakeTimers();
  native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile()) }) });
});
afterEach(() => {
  store?.dispose();
  vi.useRealTimers();
});

// Brings a started store into a status; the engine commands sent so far are forgotten.
async function into(from: Status) {
  store = await startedStore(native);
  if (from === "connected" || from === "disconnecting") await s().connect();
  if (from === "error") {
    native.handlers.core_start = () => ({ reject: { code: "port_busy", message: "" } });
    await s().connect();
    native.handlers.core_start = (args) => ({ value: running(String(args.mode)) });
  }
  if (from === "connecting") {
    native.hold("core_start");
    void s().connect();
    await flush();
    native.release("core_start");
  }
  if (from === "disconnecting") {
    native.hold("core_stop");
    void s().disconnect();
    await flush();
    native.release("core_stop");
  }
  await flush();
  expect(s().status).toBe(from);
  native.calls.length = 0;
}

type Row = {
  name: string;
  from: Status;
  act: () => unknown;
  to: Status;
  sent: string[];
  check?: () => void;
};

const startAnswer = (value: unknown) => () => native.take("core_start").resolve(value);
const startFailure = (reason: unknown) => () => native.take("core_start").reject(reason);

const rows: Row[] = [
  { name: "connect", from: "disconnected", act: () => s().connect(), to: "connected", sent: ["core_start"] },
  {
    name: "connect twice starts one core",
    from: "disconnected",
    act: async () => {
      native.hold("core_start");
      void s().connect();
      void s().connect();
      await flush();
    },
    to: "connecting",
    sent: ["core_start"],
  },
  { name: "connect from error", from: "error", act: () => s().connect(), to: "connected", sent: ["core_start"], check: () => expect(s().error).toBeNull() },
  { name: "connect while connected is ignored", from: "connected", act: () => s().connect(), to: "connected", sent: [] },
  { name: "start answered", from: "connecting", act: startAnswer(running()), to: "connected", sent: [], check: () => expect(s().connectedAt).toBe(1_000) },
  {
    name: "start cancelled",
    from: "connecting",
    act: startFailure({ code: "cancelled", message: "" }),
    to: "disconnected",
    sent: [],
    check: () => expect(s().error).toBeNull(),
  },
  {
    name: "start refused: node unreachable",
    from: "connecting",
    act: startFailure({ code: "node_unreachable", message: "" }),
    to: "error",
    sent: [],
    check: () => {
      expect(s().error).toEqual({ code: "node_unreachable", message: "Сервер не отвечает. Выберите другой сервер." });
      expect(s().pings[s().servers[0]!.id]).toBeNull();
      expect(s().shownToasts.map((t) => t.text)).toContain("Сервер не отвечает. Выберите другой сервер.");
    },
  },
  {
    name: "start refused with a plain text",
    from: "connecting",
    act: startFailure("boom"),
    to: "error",
    sent: [],
    check: () => expect(s().error?.code).toBe("unknown"),
  },
  {
    name: "start refused with need_admin: no toast",
    from: "connecting",
    act: startFailure({ code: "need_admin", message: "" }),
    to: "error",
    sent: [],
    check: () => expect(s().toasts).toEqual([]),
  },
  { name: "disconnect while connected", from: "connected", act: () => s().disconnect(), to: "disconnected", sent: ["core_stop"] },
  {
    // The success is dropped; the page then asks the engine once, which runs nothing.
    name: "disconnect while connecting, then the late success is dropped",
    from: "connecting",
    act: async () => {
      const stopping = s().disconnect();
      startAnswer(running())();
      await stopping;
    },
    to: "disconnected",
    sent: ["core_stop", "core_status"],
  },
  {
    name: "disconnect while connecting, then the late failure is dropped",
    from: "connecting",
    act: async () => {
      const stopping = s().disconnect();
      startFailure({ code: "port_busy", message: "" })();
      await stopping;
    },
    to: "disconnected",
    sent: ["core_stop"],
    check: () => expect(s().error).toBeNull(),
  },
  {
    name: "core exit while connected",
    from: "connected",
    act: () => native.emit("core-exit"),
    to: "error",
    sent: [],
    check: () => expect(s().error).toEqual({ code: "core_exit", message: "Ядро неожиданно остановилось" }),
  },
  { name: "core exit while disconnected", from: "disconnected", act: () => native.emit("core-exit"), to: "disconnected", sent: [] },
  { name: "core exit while disconnecting", from: "disconnecting", act: () => native.emit("core-exit"), to: "disconnecting", sent: [] },
  {
    name: "core exit in error",
    from: "error",
    act: () => native.emit("core-exit"),
    to: "error",
    sent: [],
    check: () => expect(s().error?.code).toBe("port_busy"),
  },
  {
    name: "core exit while connecting, then the engine's run is taken over",
    from: "connecting",
    act: async () => {
      native.emit("core-exit");
      native.handlers.core_status = () => ({ value: running() });
      startAnswer(running())();
    },
    to: "connected",
    sent: ["core_status"],
    check: () => expect(s().error).toBeNull(),
  },
  {
    name: "core exit while connecting, then a late success of a run the engine no longer has",
    from: "connecting",
    act: async () => {
      native.emit("core-exit");
      startAnswer(running())();
    },
    to: "error",
    sent: ["core_status"],
  },
  {
    name: "core exit while connecting, the mode changed, then the engine's run is stopped",
    from: "connecting",
    act: async () => {
      native.emit("core-exit");
      native.handlers.core_status = () => ({ value: running("tun") });
      startAnswer(running())();
    },
    to: "error",
    sent: ["core_status", "core_stop"],
  },
  { name: "toggle while connected", from: "connected", act: () => s().toggle(), to: "disconnected", sent: ["core_stop"] },
  { name: "toggle in error", from: "error", act: () => s().toggle(), to: "connected", sent: ["core_start"] },
  { name: "toggle while connecting", from: "connecting", act: () => s().toggle(), to: "connecting", sent: [] },
  { name: "tray toggle", from: "disconnected", act: () => native.emit("tray-toggle"), to: "connected", sent: ["core_start"] },
  {
    name: "another server while connected",
    from: "connected",
    act: () => s().selectServer(s().servers[1]!.id),
    to: "connected",
    sent: ["core_stop", "core_start"],
    check: () => expect(native.argsOf("core_stop")).toEqual([{ reconnecting: true }]),
  },
  { name: "server choice while connecting is ignored", from: "connecting", act: () => s().selectServer(s().servers[1]!.id), to: "connecting", sent: [] },
];

describe("connection state machine", () => {
  it.each(rows)("$from + $name → $to", async ({ from, act, to, sent, check }) => {
    await into(from);
    await act();
    await flush();
    expect(s().status).toBe(to);
    expect(native.sent((c) => ENGINE.has(c))).toEqual(sent);
    check?.();
  });
});

describe("modes that need rights", () => {
  const windows = { value: { hwid: "hw-1", os: "Windows", osVersion: "10", model: "PC", arch: "x86_64" } };
  it.each([
    [
      "tun without rights",
      { supported: true, ready: false, action: "relaunch_admin" },
      "Linux",
      "tun",
      "error",
      "need_admin",
      "Для TUN нужны права администратора",
      0,
    ],
    [
      "dpi without rights",
      { supported: true, ready: false, action: "relaunch_admin" },
      "Windows",
      "dpi",
      "error",
      "need_admin",
      "Для Zapret нужны права администратора",
      0,
    ],
    [
      "dpi where the rights check failed",
      null,
      "Windows",
      "dpi",
      "error",
      "unknown",
      "Не удалось подключиться. Перезапустите приложение и попробуйте снова.",
      1,
    ],
  ])("%s", async (_name, tun, os, mode, status, code, message, toasts) => {
    native = scriptedNative({
      read_state: () => ({ value: stateText(storedProfile(), { mode: mode as "tun" }) }),
      tun_support: () => (tun ? { value: tun } : { reject: "no" }),
      ...(os === "Windows" ? { device_info: () => windows } : {}),
    });
    store = await startedStore(native);
    expect(s().settings.mode).toBe(mode);
    await s().connect();
    expect(s().status).toBe(status);
    expect(s().error).toEqual({ code, message });
    expect(s().toasts).toHaveLength(toasts);
    expect(native.count("core_start") + native.count("zapret_start")).toBe(0);
  });

  it("asks for applications before a TUN connection on Windows with an empty list", async () => {
    native = scriptedNative({
      read_state: () => ({ value: stateText(storedProfile(), { mode: "tun", appRoutes: { mode: "include", apps: [] } }) }),
      tun_support: () => ({ value: { supported: true, ready: true, action: "none" } }),
      device_info: () => windows,
    });
    store = await startedStore(native);
    await s().connect();
    expect(s()).toMatchObject({ status: "disconnected", page: "settings" });
    expect(s().shownToasts.map((t) => t.text)).toEqual(["Выберите приложения в настройках или включите режим «Все»."]);
  });
});

describe("connectOther", () => {
  it.each([
    ["the third after a failed second, the first selected", ["A", "B", "C"], 0, { 1: "failed" }, "C"],
    ["wraps around to servers before the selected one", ["A", "B", "C", "D"], 1, { 2: "failed", 3: "failed" }, "A"],
    ["a measured server before an unmeasured one", ["A", "B", "C", "D"], 1, { 3: 40 }, "D"],
    ["the lower latency first", ["A", "B", "C", "D"], 1, { 2: 90, 3: 40 }, "D"],
    ["equal ranks keep list order", ["A", "B", "C", "D"], 1, {}, "C"],
    ["no answer comes last", ["A", "B", "C", "D"], 1, { 2: null, 3: null }, "A"],
  ] as const)("%s", async (_name, names, selected, marks, expected) => {
    native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile([...names])) }) });
    store = await startedStore(native);
    await s().selectServer(s().servers[selected]!.id);
    for (const [index, mark] of Object.entries(marks)) {
      if (mark === "failed") {
        native.handlers.core_start = () => ({ reject: { code: "node_unreachable", message: "" } });
        await s().connect(s().servers[Number(index)]);
      } else {
        native.handlers.probe_config = () => ({ value: mark });
        await s().probe(s().servers[Number(index)]!);
      }
    }
    native.handlers.core_start = (args) => ({ value: running(String(args.mode)) });
    native.calls.length = 0;
    await s().connectOther();
    expect(s().selected?.name).toBe(expected);
    expect(native.sent((c) => c === "core_start")).toEqual(["core_start"]);
  });

  it("says so when no server is left", async () => {
    native = scriptedNative({ read_state: () => ({ value: stateText(storedProfile(["A"])) }) });
    store = await startedStore(native);
    await s().connectOther();
    expect(s().shownToasts.map((t) => t.text)).toEqual(["Другие серверы тоже не отвечают. Проверьте интернет или напишите в поддержку."]);
  });
});
