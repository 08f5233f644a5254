// How latencies and server lines read on screen.

export type PingClass = "ping-none" | "ping-good" | "ping-ok" | "ping-bad";

export function pingClass(ms: number | null | undefined): PingClass {
  if (ms == null || !Number.isFinite(ms)) return "ping-none";
  if (ms < 150) return "ping-good";
  if (ms < 350) return "ping-ok";
  return "ping-bad";
}

// Protocol, network and security, without empty parts and without "none", upper-cased.
export function serverSubtitle(server: { protocol?: string; network?: string; security?: string }): string {
  return [server.protocol, server.network, server.security]
    .filter((part): part is string => !!part && part.trim() !== "" && part.toLowerCase() !== "none")
    .join(" · ")
    .toUpperCase();
}

// The latency cell: a number of ms, the timeout word for a probe that got no answer, a dash
// for a server never measured.
export type LatencyView = { kind: "ms"; ms: number } | { kind: "timeout" } | { kind: "unknown" };

export function latencyView(ms: number | null | undefined): LatencyView {
  if (ms === null) return { kind: "timeout" };
  if (ms === undefined || !Number.isFinite(ms)) return { kind: "unknown" };
  return { kind: "ms", ms: Math.round(ms) };
}
