import type { ServerRecord } from "../servers";
import { isTransitioning, type Status } from "../ui/frame";
import { latencyView, serverSubtitle, type LatencyView } from "../ui/ping";

// What the server list shows, from the servers, the search text and the latency tables.

type Searchable = Pick<ServerRecord, "name" | "description" | "countryCode" | "protocol" | "network" | "security">;

// Name, description, country code or subtitle contains the query, in any case.
export function matchesServer(server: Searchable, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (q === "") return true;
  return [server.name, server.description, server.countryCode, serverSubtitle(server)].some((field) => !!field && field.toLowerCase().includes(q));
}

export function filterServers<T extends Searchable>(servers: readonly T[], query: string): T[] {
  return servers.filter((s) => matchesServer(s, query));
}

// The line under an empty list: nothing matched, or there is nothing at all.
export function emptyListKey(total: number, shown: number): "servers_empty" | "server_no_match" | null {
  if (shown > 0) return null;
  return total === 0 ? "servers_empty" : "server_no_match";
}

// The second line of a row: the description with a protocol and network badge, else the subtitle.
export function serverDetail(server: Searchable): { text: string; badge: string | null } {
  const description = server.description?.trim();
  if (description) {
    const badge = serverSubtitle({ protocol: server.protocol, network: server.network });
    return { text: description, badge: badge || null };
  }
  return { text: serverSubtitle(server), badge: null };
}

export type LatencyCell = { kind: "testing" } | LatencyView;

export function latencyCell(testing: boolean, ms: number | null | undefined): LatencyCell {
  return testing ? { kind: "testing" } : latencyView(ms);
}

// Which buttons are usable: no second test while a probe runs; picking the fastest also waits for a
// connection change to finish, and so do the rows.
export function serverControls(testing: Readonly<Record<string, unknown>>, status: Status) {
  const probing = Object.keys(testing).length > 0;
  const moving = isTransitioning(status);
  return { pingDisabled: probing, autoDisabled: probing || moving, rowsDisabled: moving };
}
