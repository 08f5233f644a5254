import { createPollers } from "../runtime/pollers";
import type { Ctx, StoreState } from "./types";

// Traffic and current latency, only while connected in a VPN mode with the home page shown.
export function polling(ctx: Ctx) {
  const { deps } = ctx;
  const pollers = createPollers(deps.clock, {
    hidden: deps.hidden,
    readTraffic: () => deps.commands.coreTraffic(),
    onTraffic: (total, speed) => ctx.set(total ? { sessionTraffic: total, speed } : { speed }),
    readLatency: () => {
      const { settings, selected } = ctx.get();
      if (settings.pingMode === "tcp") return selected ? ctx.actions.probe(selected) : Promise.resolve(null);
      return deps.commands.probeCurrent();
    },
    onLatency: (ms) => ctx.set({ currentPing: ms }),
  });
  const wanted = (s: StoreState) => s.status === "connected" && s.page === "home" && s.settings.mode !== "dpi";
  return {
    observe(state: StoreState) {
      const want = wanted(state);
      if (want && !pollers.running()) pollers.start();
      else if (!want && pollers.running()) pollers.stop();
    },
    dispose: () => pollers.stop(),
  };
}
