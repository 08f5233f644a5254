import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore } from "../store/createAppStore";
import { flush, scriptedNative, type Native } from "../store/testing/scriptedNative";
import { stateText, storedProfile } from "../store/testing/profiles";
import { PERSIST_DELAY_MS } from "../store/persistence";
import { EXPIRY_FIRST_MS } from "../logic/update/expiry";
import { systemClock } from "./clock";
import { withPageFlows, type FlowStore } from "./pageFlows";

const DAY_MS = 86_400_000;
const stores: FlowStore[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T12:00:00Z"));
});
afterEach(() => {
  for (const s of stores.splice(0)) s.dispose();
  vi.useRealTimers();
});

// One page life on a native side that keeps the written state text for the next one.
async function pageLife(saved: { text: string }): Promise<{ store: FlowStore; native: Native; notify: ReturnType<typeof vi.fn> }> {
  const notify = vi.fn(async () => true);
  const native = scriptedNative({
    read_state: () => ({ value: saved.text }),
    write_state: (args) => {
      saved.text = args.data as string;
      return { value: null };
    },
    updater_enabled: () => ({ value: true }),
    updater_check: () => ({ value: { version: "1.3.0", currentVersion: "1.0.11" } }),
    set_tray: () => ({ value: null }),
  });
  const store = withPageFlows(createAppStore(native.deps), {
    commands: native.deps.commands,
    events: native.deps.events,
    notify,
    clock: systemClock,
  });
  stores.push(store);
  await store.start();
  await flush();
  return { store, native, notify };
}

describe("page flows across a reload", () => {
  it("keeps the update snooze and the sent expiry keys", async () => {
    const expire = Math.floor((Date.now() + 2.5 * DAY_MS) / 1000);
    const profile = storedProfile(["A"], { meta: { usage: { upload: 0, download: 0, total: 0, expire } } });
    const saved = { text: stateText(profile) };

    const first = await pageLife(saved);
    await first.store.getState().checkUpdates();
    first.store.getState().snoozeUpdate();
    await vi.advanceTimersByTimeAsync(EXPIRY_FIRST_MS + PERSIST_DELAY_MS);
    const key = `expiry:p1:${expire}:2`;
    expect(first.store.getState()).toMatchObject({ updateBanner: null, notified: [key] });

    const until = first.store.getState().updateSnooze?.until;
    expect(first.notify).toHaveBeenCalledOnce();
    first.store.dispose();

    const second = await pageLife(saved);
    await second.store.getState().refreshUpdateStatus();
    await vi.advanceTimersByTimeAsync(EXPIRY_FIRST_MS);
    expect(second.store.getState()).toMatchObject({ updateSnooze: { version: "1.3.0", until }, notified: [key], updateBanner: null });
    expect(second.notify).not.toHaveBeenCalled();
  });
});
