// Time as the store and its schedules see it. Everything goes through here so that tests can
// drive it with fake timers.

export type TimerId = ReturnType<typeof setTimeout>;

export interface Clock {
  // Unix milliseconds.
  now(): number;
  // Milliseconds from an arbitrary start that never goes back.
  monotonic(): number;
  setTimer(callback: () => void, ms: number): TimerId;
  clearTimer(id: TimerId | null | undefined): void;
}

// The globals are read at every call, so fake timers installed later still apply.
export const systemClock: Clock = {
  now: () => Date.now(),
  monotonic: () => performance.now(),
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (id) => {
    if (id != null) clearTimeout(id);
  },
};
