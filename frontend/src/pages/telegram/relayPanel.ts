import { asRelayStatus, relayFailureText, type RelayStatus, type RelayView } from "../../logic/pages/relay";
import type { Bilingual } from "../../logic/pages/texts";
import type { Clock, TimerId } from "../../runtime/clock";

// The relay panel's state, without React. It reads the status when shown, when the document
// becomes visible, and every 5 s while the relay has a port; never while hidden or while a start or
// stop runs. Every start or stop moves `actions` on, and a read that began under an older value is
// dropped, so a slow read can never put back the state an action has just replaced.

export const RELAY_POLL_MS = 5_000;

export interface RelayPanelDeps {
  status(): Promise<unknown>;
  start(): Promise<unknown>;
  stop(): Promise<void>;
  open(): Promise<void>;
  clock: Clock;
  visibility: { hidden(): boolean; subscribe(callback: () => void): () => void };
}

// A failed start or stop tells its text; a failed open says "open".
export type RelayFailure = (text: Bilingual | "open") => void;

export interface RelayPanelState {
  view: RelayView;
  busy: boolean;
}

export function createRelayPanel(deps: RelayPanelDeps) {
  let state: RelayPanelState = { view: { kind: "pending" }, busy: false };
  const listeners = new Set<() => void>();
  let actions = 0;
  let reads = 0;
  let applied = 0;
  let timer: TimerId | null = null;
  let unsubscribe: (() => void) | null = null;
  let fail: RelayFailure = () => {};

  const set = (patch: Partial<RelayPanelState>) => {
    state = { ...state, ...patch };
    listeners.forEach((l) => l());
  };
  const stopTimer = () => {
    deps.clock.clearTimer(timer);
    timer = null;
  };
  const schedule = () => {
    stopTimer();
    const { view } = state;
    if (unsubscribe && view.kind === "status" && view.status.port != null) timer = deps.clock.setTimer(() => void read(), RELAY_POLL_MS);
  };
  const show = (view: RelayView) => {
    set({ view });
    schedule();
  };

  const read = async () => {
    stopTimer();
    if (!unsubscribe || state.busy || deps.visibility.hidden()) return;
    const startedUnder = actions;
    const id = ++reads;
    let view: RelayView;
    try {
      const status = asRelayStatus(await deps.status());
      view = status ? { kind: "status", status } : { kind: "failed" };
    } catch {
      view = { kind: "failed" };
    }
    if (startedUnder !== actions || id < applied || !unsubscribe) return;
    applied = id;
    show(view);
  };

  const toggle = async () => {
    if (state.busy) return;
    const running = state.view.kind === "status" && state.view.status.port != null;
    actions++;
    stopTimer();
    set({ busy: true });
    let next: RelayView | null = null;
    try {
      if (running) {
        await deps.stop();
        next = { kind: "status", status: { port: null, connections: 0, paused: false } };
      } else {
        const status: RelayStatus | null = asRelayStatus(await deps.start());
        next = status ? { kind: "status", status } : null;
      }
    } catch (reason) {
      fail(relayFailureText(reason));
    }
    actions++;
    set({ busy: false });
    if (next) show(next);
    else void read();
  };

  return {
    get: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    // The panel is on screen: read now and follow the document's visibility.
    attach() {
      if (unsubscribe) return;
      unsubscribe = deps.visibility.subscribe(() => {
        if (deps.visibility.hidden()) stopTimer();
        else void read();
      });
      void read();
    },
    detach() {
      unsubscribe?.();
      unsubscribe = null;
      stopTimer();
    },
    toggle,
    onFailure(handler: RelayFailure) {
      fail = handler;
    },
    async open() {
      try {
        await deps.open();
      } catch {
        fail("open");
      }
    },
  };
}

export type RelayPanel = ReturnType<typeof createRelayPanel>;
