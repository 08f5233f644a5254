import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { systemClock } from "../../runtime/clock";
import { TELEGRAM } from "../../logic/pages/texts";
import { createRelayPanel, RELAY_POLL_MS, type RelayPanelDeps } from "./relayPanel";

// A status command whose answers the test releases one by one.
function deferredCalls() {
  const pending: { resolve(v: unknown): void; reject(e: unknown): void }[] = [];
  const fn = vi.fn(() => new Promise<unknown>((resolve, reject) => pending.push({ resolve, reject })));
  return { fn, pending };
}

function setup(over: Partial<RelayPanelDeps> = {}) {
  let hidden = false;
  const visibility = new Set<() => void>();
  const status = deferredCalls();
  const fail = vi.fn();
  const deps: RelayPanelDeps = {
    status: status.fn,
    start: vi.fn(async () => ({ port: 1443, connections: 0, paused: false })),
    stop: vi.fn(async () => {}),
    open: vi.fn(async () => {}),
    clock: systemClock,
    visibility: { hidden: () => hidden, subscribe: (cb) => (visibility.add(cb), () => visibility.delete(cb)) },
    ...over,
  };
  const panel = createRelayPanel(deps);
  panel.onFailure(fail);
  const setHidden = (value: boolean) => {
    hidden = value;
    visibility.forEach((cb) => cb());
  };
  return { panel, status, fail, deps, setHidden };
}

const flush = () => vi.advanceTimersByTimeAsync(0);
const running = { port: 1443, connections: 2, paused: false };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("relay panel", () => {
  it("polls every 5 s only while the relay has a port", async () => {
    const { panel, status } = setup();
    panel.attach();
    expect(status.fn).toHaveBeenCalledTimes(1);
    status.pending[0]!.resolve(running);
    await flush();
    expect(panel.get().view).toEqual({ kind: "status", status: running });
    await vi.advanceTimersByTimeAsync(RELAY_POLL_MS - 1);
    expect(status.fn).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(status.fn).toHaveBeenCalledTimes(2);
    status.pending[1]!.resolve({ port: null, connections: 0, paused: false });
    await vi.advanceTimersByTimeAsync(RELAY_POLL_MS * 3);
    expect(status.fn).toHaveBeenCalledTimes(2);
  });

  it("stops while hidden and reads once on becoming visible", async () => {
    const { panel, status, setHidden } = setup();
    panel.attach();
    status.pending[0]!.resolve(running);
    await flush();
    setHidden(true);
    await vi.advanceTimersByTimeAsync(RELAY_POLL_MS * 3);
    expect(status.fn).toHaveBeenCalledTimes(1);
    setHidden(false);
    expect(status.fn).toHaveBeenCalledTimes(2);
  });

  it("does not read during a start, and a read begun before it cannot undo it", async () => {
    let releaseStop!: () => void;
    const { panel, status } = setup({ stop: () => new Promise<void>((r) => (releaseStop = r)) });
    panel.attach();
    status.pending[0]!.resolve(running);
    await flush();
    await vi.advanceTimersByTimeAsync(RELAY_POLL_MS);
    expect(status.fn).toHaveBeenCalledTimes(2); // a poll is in flight
    const stopping = panel.toggle();
    expect(panel.get().busy).toBe(true);
    await vi.advanceTimersByTimeAsync(RELAY_POLL_MS * 2);
    expect(status.fn).toHaveBeenCalledTimes(2);
    releaseStop();
    await stopping;
    status.pending[1]!.resolve(running); // the old poll answers after the stop
    await flush();
    expect(panel.get().view).toEqual({ kind: "status", status: { port: null, connections: 0, paused: false } });
  });

  it.each([
    ["storage", TELEGRAM.storageFailed],
    ["command telegram_start not found", TELEGRAM.portFailed],
  ])("a start failing with %j says %j and reads the status again", async (reason, text) => {
    const { panel, status, fail } = setup({ start: () => Promise.reject(reason) });
    panel.attach();
    status.pending[0]!.reject("command telegram_status not found");
    await flush();
    expect(panel.get().view).toEqual({ kind: "failed" });
    await panel.toggle();
    expect(fail).toHaveBeenCalledWith(text);
    expect(status.fn).toHaveBeenCalledTimes(2);
  });

  it("reports a failed open", async () => {
    const { panel, fail } = setup({ open: () => Promise.reject("no") });
    await panel.open();
    expect(fail).toHaveBeenCalledWith("open");
  });
});
