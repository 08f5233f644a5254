import { afterFailure, BUSY_RETRY_MS, firstDueAt, waitFor } from "../logic/subscription/schedule";
import type { Clock, TimerId } from "./clock";

// The subscription refresh timer. `start` replaces any running schedule; every callback checks
// that its schedule is still the current one, so a late load never re-arms an old plan.

export interface RefreshPlan {
  intervalMs: number;
  updatedAt: number;
}

export interface RefreshDeps {
  isLoading(): boolean;
  // A silent load of the current profile; true when it replaced the profile.
  load(): Promise<boolean>;
}

export interface RefreshRunner {
  start(plan: RefreshPlan): void;
  stop(): void;
}

export function createRefreshRunner(clock: Clock, deps: RefreshDeps): RefreshRunner {
  let generation = 0;
  let timer: TimerId | null = null;

  const stop = () => {
    generation++;
    clock.clearTimer(timer);
    timer = null;
  };

  const start = ({ intervalMs, updatedAt }: RefreshPlan) => {
    stop();
    const mine = generation;
    let retries = 0;
    let dueAt = firstDueAt(updatedAt, clock.now(), intervalMs);

    const arm = () => {
      timer = clock.setTimer(() => void tick(), waitFor(dueAt, clock.now()));
    };
    const tick = async () => {
      if (mine !== generation) return;
      const now = clock.now();
      if (now < dueAt) return arm();
      if (deps.isLoading()) {
        dueAt = now + BUSY_RETRY_MS;
        return arm();
      }
      const replaced = await deps.load();
      if (mine !== generation) return;
      if (replaced) {
        retries = 0;
        dueAt = clock.now() + intervalMs;
      } else {
        ({ dueAt, retries } = afterFailure(retries, clock.now(), intervalMs));
      }
      arm();
    };
    arm();
  };

  return { start, stop };
}
