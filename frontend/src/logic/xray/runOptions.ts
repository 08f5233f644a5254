import type { AppRoutes } from "./appPaths";
import { fail, ok, type Result } from "./result";
import type { TunOptions } from "./tun";

/** What the store passes to `buildRunConfig`. */
export interface RunOptions {
  socksPort: number;
  /** The store passes `socksPort + 1`. */
  httpPort: number;
  allowLan?: boolean;
  routing?: "subscription" | "global";
  /** Used only in TUN mode on Windows. */
  appRoutes?: AppRoutes;
  /** Xray log level; absent means `warning`. */
  logLevel?: string;
  /** `host:port` of the metrics endpoint; the store passes `127.0.0.1:<socksPort + 5>`. */
  metricsListen?: string;
  mode?: "proxy" | "tun";
  tun?: TunOptions;
  /** An extra SOCKS inbound that always leaves directly. */
  directPort?: number;
}

export const INVALID_OPTIONS = "Invalid connection settings";

const LOG_LEVELS: ReadonlySet<unknown> = new Set(["debug", "info", "warning", "error", "none"]);
const LOOPBACK_LISTEN = /^(?:127\.0\.0\.1|\[::1\]):(\d{1,5})$/;

function isPort(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 65535;
}

/**
 * Settings come back from stored state, so they are checked before they reach the core: ports
 * are whole numbers in 1..65535, the log level is one Xray knows, the MTU is a sane whole number,
 * and the metrics endpoint stays on loopback.
 */
export function checkRunOptions(options: RunOptions): Result<RunOptions> {
  const { socksPort, httpPort, directPort, logLevel, metricsListen, tun } = options;
  if (!isPort(socksPort) || !isPort(httpPort) || socksPort === httpPort) return fail(INVALID_OPTIONS);
  if (directPort !== undefined && !isPort(directPort)) return fail(INVALID_OPTIONS);
  if (logLevel !== undefined && !LOG_LEVELS.has(logLevel)) return fail(INVALID_OPTIONS);
  if (metricsListen !== undefined && !isPort(Number(LOOPBACK_LISTEN.exec(metricsListen)?.[1]))) {
    return fail(INVALID_OPTIONS);
  }
  const mtu = tun?.mtu;
  if (mtu !== undefined && !(Number.isInteger(mtu) && mtu >= 576 && mtu <= 9000)) return fail(INVALID_OPTIONS);
  return ok(options);
}
