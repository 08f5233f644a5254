import { DEVICE_RETRY_PERIOD_MS, FOCUS_RETRY_GAP_MS, deviceRetrying } from "../logic/subscription/schedule";
import type { SubProblem } from "../logic/subscription/types";
import type { Clock, TimerId } from "./clock";

// While the service refuses this device for its device limit: a silent load every 30 s within
// the first 10 minutes of the problem (window visible, no load running), and one whenever the
// window gains focus.

export interface DeviceRetryDeps {
  // The device-limit problem that is not dismissed, or null.
  problem(): SubProblem | null;
  visible(): boolean;
  isLoading(): boolean;
  load(url: string): void;
  // Called on every tick so that the shown retry state can follow the time.
  tick(): void;
}

export interface DeviceRetryRunner {
  // Starts or stops the ticks to match whether a problem exists.
  sync(): void;
  focus(): void;
  stop(): void;
}

export function createDeviceRetryRunner(clock: Clock, deps: DeviceRetryDeps): DeviceRetryRunner {
  let timer: TimerId | null = null;
  let lastAttempt = -Infinity;

  const attempt = (url: string) => {
    lastAttempt = clock.monotonic();
    deps.load(url);
  };
  const tick = () => {
    timer = clock.setTimer(tick, DEVICE_RETRY_PERIOD_MS);
    deps.tick();
    const problem = deps.problem();
    if (!problem || !deviceRetrying(problem.since, clock.now())) return;
    if (deps.visible() && !deps.isLoading()) attempt(problem.url);
  };
  const stop = () => {
    clock.clearTimer(timer);
    timer = null;
  };

  return {
    sync() {
      if (deps.problem() && timer === null) timer = clock.setTimer(tick, DEVICE_RETRY_PERIOD_MS);
      else if (!deps.problem()) stop();
    },
    focus() {
      const problem = deps.problem();
      if (!problem || deps.isLoading() || clock.monotonic() - lastAttempt <= FOCUS_RETRY_GAP_MS) return;
      attempt(problem.url);
    },
    stop,
  };
}
