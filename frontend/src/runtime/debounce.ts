import type { Clock, TimerId } from "./clock";

// Runs `action` once, `ms` after the last request; `flush` runs it at once.
export interface Debounced {
  request(): void;
  flush(): void;
  cancel(): void;
}

export function debounce(clock: Clock, ms: number, action: () => void): Debounced {
  let timer: TimerId | null = null;
  const cancel = () => {
    clock.clearTimer(timer);
    timer = null;
  };
  return {
    request() {
      cancel();
      timer = clock.setTimer(() => {
        timer = null;
        action();
      }, ms);
    },
    flush() {
      cancel();
      action();
    },
    cancel,
  };
}
