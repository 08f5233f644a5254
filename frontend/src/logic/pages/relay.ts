import { TELEGRAM, type Bilingual } from "./texts";

// What the relay panel shows for the last status it read.

export interface RelayStatus {
  port: number | null;
  connections: number;
  paused: boolean;
}

export type RelayView = { kind: "pending" } | { kind: "failed" } | { kind: "status"; status: RelayStatus };

export type RelayPhase = "unknown" | "paused" | "running" | "stopped";

export function relayPhase(view: RelayView): RelayPhase {
  if (view.kind !== "status") return "unknown";
  if (view.status.paused) return "paused";
  return view.status.port != null ? "running" : "stopped";
}

// The state line: the text, and the connection count when one follows it.
export function relayStateLine(view: RelayView): { text: Bilingual; count: number | null } {
  if (view.kind === "pending") return { text: TELEGRAM.pending, count: null };
  if (view.kind === "failed") return { text: TELEGRAM.unavailable, count: null };
  const { status } = view;
  if (status.paused) return { text: TELEGRAM.paused, count: null };
  if (status.port == null) return { text: TELEGRAM.stopped, count: null };
  return status.connections > 0 ? { text: TELEGRAM.connections, count: status.connections } : { text: TELEGRAM.listening, count: null };
}

export function relayNote(view: RelayView): Bilingual | null {
  const phase = relayPhase(view);
  if (phase === "paused") return TELEGRAM.notePaused;
  if (phase === "running") return TELEGRAM.noteRunning;
  if (phase === "stopped") return TELEGRAM.noteStopped;
  return null;
}

// The start/stop button stops a relay that has a port (paused or not) and starts one otherwise.
export const relayRunning = (view: RelayView) => view.kind === "status" && view.status.port != null;
export const relayOpenable = (view: RelayView) => relayPhase(view) === "running";

// A failed start or stop: the key store, or (for anything else) the local port.
export function relayFailureText(reason: unknown): Bilingual {
  return reason === "storage" ? TELEGRAM.storageFailed : TELEGRAM.portFailed;
}

// Answers that are not a status record read as a failed read.
export function asRelayStatus(value: unknown): RelayStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const { port, connections, paused } = value as Record<string, unknown>;
  const validPort = port === null || port === undefined || (typeof port === "number" && Number.isInteger(port) && port > 0 && port < 65536);
  if (!validPort) return null;
  return {
    port: typeof port === "number" ? port : null,
    connections: typeof connections === "number" && Number.isFinite(connections) && connections > 0 ? Math.floor(connections) : 0,
    paused: paused === true,
  };
}
