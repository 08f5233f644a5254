import type { Clock, TimerId } from "./clock";

// The loops that run while connected: traffic every second (the next read only after the
// previous one finished) and the current latency at 600 ms, then every 30 s. `stop` drops the
// answers that are still on their way.

export interface Traffic {
  up: number;
  down: number;
}

export const TRAFFIC_PERIOD_MS = 1_000;
export const LATENCY_FIRST_MS = 600;
export const LATENCY_PERIOD_MS = 30_000;

export interface PollerDeps {
  hidden(): boolean;
  readTraffic(): Promise<Traffic | null>;
  onTraffic(total: Traffic | null, speed: Traffic): void;
  readLatency(): Promise<number | null>;
  onLatency(ms: number | null): void;
}

export interface Pollers {
  start(): void;
  stop(): void;
  running(): boolean;
}

export function speedBetween(previous: Traffic, next: Traffic, seconds: number): Traffic {
  if (!(seconds > 0)) return { up: 0, down: 0 };
  return {
    up: Math.max(0, (next.up - previous.up) / seconds),
    down: Math.max(0, (next.down - previous.down) / seconds),
  };
}

export function createPollers(clock: Clock, deps: PollerDeps): Pollers {
  let generation = 0;
  let active = false;
  // One pending timer per loop.
  const timers: { traffic: TimerId | null; latency: TimerId | null } = { traffic: null, latency: null };
  const later = (loop: keyof typeof timers, fn: () => void, ms: number) => {
    timers[loop] = clock.setTimer(fn, ms);
  };

  const start = () => {
    stop();
    active = true;
    const mine = generation;
    let previous: { at: number; total: Traffic } | null = null;

    // One loop: read unless hidden (a failed read counts as none), hand the answer on unless
    // stopped meanwhile, then wait for the next round.
    const loop = <T>(name: keyof typeof timers, read: () => Promise<T | null>, take: (value: T | null) => void, period: number) => {
      const round = async () => {
        if (mine !== generation) return;
        if (!deps.hidden()) {
          const value = await read().catch(() => null);
          if (mine !== generation) return;
          take(value);
        }
        later(name, () => void round(), period);
      };
      return round;
    };
    const traffic = loop(
      "traffic",
      deps.readTraffic,
      (total) => {
        const at = clock.monotonic();
        const speed = previous && total ? speedBetween(previous.total, total, (at - previous.at) / 1000) : { up: 0, down: 0 };
        previous = total ? { at, total } : null;
        deps.onTraffic(total, speed);
      },
      TRAFFIC_PERIOD_MS,
    );
    const latency = loop("latency", deps.readLatency, deps.onLatency, LATENCY_PERIOD_MS);
    later("traffic", () => void traffic(), TRAFFIC_PERIOD_MS);
    later("latency", () => void latency(), LATENCY_FIRST_MS);
  };

  function stop() {
    generation++;
    active = false;
    clock.clearTimer(timers.traffic);
    clock.clearTimer(timers.latency);
    timers.traffic = timers.latency = null;
  }

  return { start, stop, running: () => active };
}
