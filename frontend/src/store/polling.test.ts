import { afterEach, beforeEach, expect, it, vi } from "vitest";
import type { AppStore } from "./createAppStore";
import { flush, scriptedNative, startedStore, type Native } from "./testing/scriptedNative";
import { stateText, storedProfile } from "./testing/profiles";

let native: Native;
let store: AppStore;
const s = () => store.getState();

beforeEach(async () => {
  vi.useFakeTimers();
  let total = 0;
  native = scriptedNative({
    read_state: () => ({ value: stateText(storedProfile()) }),
    core_traffic: () => {
      total += 2048;
      return { value: { up: total / 2, down: total } };
    },
  });
  store = await startedStore(native);
  await s().connect();
  await flush();
});
afterEach(() => {
  store.dispose();
  vi.useRealTimers();
});

it("reads traffic every second and the current latency at 600 ms, then every 30 s", async () => {
  await vi.advanceTimersByTimeAsync(600);
  expect(s().currentPing).toBe(70);
  expect(native.count("core_traffic")).toBe(0);
  await vi.advanceTimersByTimeAsync(400);
  expect(s().sessionTraffic).toEqual({ up: 1024, down: 2048 });
  await vi.advanceTimersByTimeAsync(1_000);
  expect(s().speed).toEqual({ up: 1024, down: 2048 });
  await vi.advanceTimersByTimeAsync(30_000);
  expect(native.count("probe_current")).toBe(2);
  expect(native.count("core_traffic")).toBe(32);
});

it("schedules the next read only after the previous one finished", async () => {
  native.hold("core_traffic");
  await vi.advanceTimersByTimeAsync(5_000);
  expect(native.count("core_traffic")).toBe(1);
});

it("skips reads while the page is hidden", async () => {
  native.setHidden(true);
  await vi.advanceTimersByTimeAsync(5_000);
  expect(native.count("core_traffic") + native.count("probe_current")).toBe(0);
});

it.each([
  ["leaving the home page", () => s().setPage("servers")],
  ["disconnecting", () => s().disconnect()],
])("stops on %s and drops late answers", async (_name, leave) => {
  native.hold("core_traffic");
  await vi.advanceTimersByTimeAsync(1_000);
  await leave();
  native.take("core_traffic").resolve({ up: 9e9, down: 9e9 });
  await vi.advanceTimersByTimeAsync(5_000);
  expect(native.count("core_traffic")).toBe(1);
  expect(s().sessionTraffic).toEqual({ up: 0, down: 0 });
});

it("keeps at most three toasts, errors for 7 s and others for 3.5 s", async () => {
  s().toast("error", { message: "e1" });
  s().toast("info", { message: "i1" });
  s().toast("info", { message: "i2" });
  s().toast("success", { message: "s1" });
  expect(s().shownToasts.map((t) => t.text)).toEqual(["i1", "i2", "s1"]);
  s().toast("error", { message: "e2" });
  await vi.advanceTimersByTimeAsync(3_500);
  expect(s().shownToasts.map((t) => t.text)).toEqual(["e2"]);
  await vi.advanceTimersByTimeAsync(3_500);
  expect(s().toasts).toEqual([]);
});
