import type { ServerRecord } from "../logic/servers";

// The next server to try after the selected one did not answer: the servers after it, then those
// before it, without the failed ones; measured ones first by latency, then never measured, then
// those without an answer, list order kept within a rank.
export function nextCandidate(
  servers: readonly ServerRecord[],
  selectedId: string | null,
  failed: ReadonlySet<string>,
  pings: Readonly<Record<string, number | null>>,
): ServerRecord | undefined {
  const at = servers.findIndex((s) => s.id === selectedId);
  const ordered = at < 0 ? [...servers] : [...servers.slice(at + 1), ...servers.slice(0, at)];
  const rank = (s: ServerRecord) => {
    if (!Object.hasOwn(pings, s.id)) return 1;
    return pings[s.id] === null ? 2 : 0;
  };
  return ordered
    .filter((s) => s.id !== selectedId && !failed.has(s.id))
    .map((server, index) => ({ server, index, rank: rank(server), ms: pings[server.id] ?? 0 }))
    .sort((a, b) => a.rank - b.rank || (a.rank === 0 ? a.ms - b.ms : 0) || a.index - b.index)[0]?.server;
}
