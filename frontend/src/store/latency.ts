import type { ServerRecord } from "../logic/servers";
import { buildProbeConfig } from "../logic/xray";
import { translate } from "../i18n";
import { inBoth } from "./textSource";
import type { Actions, Ctx } from "./types";

// Server latencies. A probe belongs to the latency generation it started in; answers of an older
// one (the method changed meanwhile) are not recorded. One probe per server and generation runs
// at a time, and a second request shares its answer.

export const PROBE_WORKERS = 3;

export function latencySlice(ctx: Ctx): Pick<Actions, "probe" | "probeAll" | "selectFastest"> {
  const { counters, deps } = ctx;
  const inFlight = new Map<string, Promise<number | null>>();

  const measure = async (server: ServerRecord): Promise<number | null> => {
    try {
      if (counters.latencyMethod === "tcp") {
        if (!server.address || !server.port) return null;
        return await deps.commands.probeTcp(server.address, server.port);
      }
      return await deps.commands.probeConfig(buildProbeConfig(server, 0, deps.config.routingHosts));
    } catch {
      return null;
    }
  };

  const probe: Actions["probe"] = (server) => {
    if (ctx.get().settings.pingMode !== counters.latencyMethod) return Promise.resolve(null);
    const gen = counters.latencyGen;
    const key = `${gen}:${server.id}`;
    const running = inFlight.get(key);
    if (running) return running;
    ctx.set({ testing: { ...ctx.get().testing, [server.id]: true } });
    const answer = measure(server).then((ms) => {
      inFlight.delete(key);
      if (gen === counters.latencyGen) {
        const { [server.id]: _done, ...testing } = ctx.get().testing;
        ctx.set({ pings: { ...ctx.get().pings, [server.id]: ms }, testing });
      }
      return ms;
    });
    inFlight.set(key, answer);
    return answer;
  };

  const probeAll: Actions["probeAll"] = async () => {
    const queue = [...ctx.get().servers];
    const worker = async () => {
      for (let server = queue.shift(); server; server = queue.shift()) await probe(server);
    };
    await Promise.all(Array.from({ length: PROBE_WORKERS }, worker));
  };

  const selectFastest: Actions["selectFastest"] = async () => {
    const gen = counters.latencyGen;
    const chosen = ctx.get().selectedId;
    await probeAll();
    if (gen !== counters.latencyGen) return;
    // A server the user picked during the probes stays; a connection on its way would not take
    // the choice, so none is made (and none is reported).
    const { selectedId, status } = ctx.get();
    if (selectedId !== chosen || status === "connecting" || status === "disconnecting") return;
    const { servers, pings } = ctx.get();
    let best: { server: ServerRecord; ms: number } | null = null;
    for (const server of servers) {
      const ms = pings[server.id];
      if (typeof ms === "number" && (!best || ms < best.ms)) best = { server, ms };
    }
    if (!best) return;
    await ctx.actions.selectServer(best.server.id);
    const { name } = best.server;
    const ms = best.ms;
    ctx.actions.toast(
      "success",
      inBoth((lang) => `${translate(lang, "auto_select")}: ${name} — ${ms} ${translate(lang, "ms")}`),
    );
  };

  return { probe, probeAll, selectFastest };
}
