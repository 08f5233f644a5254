import type { CoreStatus } from "../bridge";
import { CommandFailure } from "../bridge/answers";
import type { ServerRecord } from "../logic/servers";
import { buildRunConfig, type TunPlatform } from "../logic/xray";
import { CHOOSE_APPS, CONNECT_FAILURES, CONNECT_WARNINGS, connectFailureCode } from "./connectTexts";
import { nextCandidate } from "./otherServer";
import type { Actions, Ctx, StoredError } from "./types";

// The connection state machine over core_start, zapret_start and core_stop. Every completion
// compares the connect generation it started with: a disconnect, a core exit or a newer start in
// between makes it stale.

const ACCOUNT_BLOCKS = new Set(["expired", "traffic_exhausted", "blocked"]);
const ZERO = { up: 0, down: 0 };

function tunPlatform(os: string | undefined): TunPlatform {
  if (os === "Windows") return "windows";
  if (os === "macOS") return "macos";
  return "linux";
}

const failureError = (code: string): StoredError => ({ code, source: { text: CONNECT_FAILURES[code] ?? CONNECT_FAILURES.unknown! } });

export function connectionSlice(ctx: Ctx): Pick<Actions, "connect" | "disconnect" | "toggle" | "selectServer" | "connectOther" | "setError"> {
  const { counters, deps } = ctx;

  const startCore = async (server: ServerRecord | null, force: boolean): Promise<CoreStatus> => {
    const { settings, device, zapretProfile } = ctx.get();
    if (settings.mode === "dpi") return deps.commands.zapretStart(zapretProfile);
    if (!server) throw new CommandFailure("unknown", "no server is selected");
    const built = buildRunConfig(
      server,
      {
        socksPort: settings.socksPort,
        httpPort: settings.socksPort + 1,
        allowLan: settings.allowLan,
        routing: settings.routing,
        appRoutes: settings.appRoutes,
        logLevel: "none",
        metricsListen: `127.0.0.1:${settings.socksPort + 5}`,
        mode: settings.mode,
        ...(settings.mode === "tun" ? { tun: { platform: tunPlatform(device?.os), blockDnsLeak: settings.blockDnsLeak, mtu: settings.tunMtu } } : {}),
      },
      deps.config.routingHosts,
    );
    if (!built.ok) throw new CommandFailure("unknown", built.error);
    return deps.commands.coreStart({
      config: JSON.stringify(built.value),
      socksPort: settings.socksPort,
      mode: settings.mode,
      systemProxy: settings.mode === "proxy",
      skipCheck: force,
    });
  };

  // A start that succeeded after the page moved on leaves a core running. Once the page is no
  // longer in a transition, it asks the engine and either takes the run over (it is the one the
  // page asked for) or stops it, so that the two never disagree for longer than one status read.
  const reconcile = async (mode: string) => {
    if (ctx.get().busy) return;
    const gen = counters.connectGen;
    let status: CoreStatus;
    try {
      status = await deps.commands.coreStatus();
    } catch {
      return;
    }
    const now = ctx.get();
    if (gen !== counters.connectGen || now.busy || !status.running) return;
    if (status.mode === mode && now.settings.mode === mode) {
      counters.connectGen++;
      ctx.set({
        status: "connected",
        storedError: null,
        connectedAt: status.startedAt || deps.clock.now(),
        sessionTraffic: ZERO,
        speed: ZERO,
        currentPing: null,
      });
    } else {
      await deps.commands.coreStop(false);
    }
  };

  const connect: Actions["connect"] = async (given, options = {}) => {
    const state = ctx.get();
    if (state.busy) return;
    const { settings } = state;
    const server = given ?? state.selected;
    const vpn = settings.mode !== "dpi";
    if (!vpn && !state.zapretProfile) return;
    if (vpn && (!server || ACCOUNT_BLOCKS.has(state.subState))) return;
    const { appRoutes } = settings;
    if (settings.mode === "tun" && state.device?.os === "Windows" && appRoutes.mode !== "all" && appRoutes.apps.length === 0) {
      ctx.actions.toast("info", { text: CHOOSE_APPS });
      ctx.set({ page: "settings" });
      return;
    }
    const gen = ++counters.connectGen;
    ctx.set({ storedError: null });
    if (settings.mode !== "proxy") {
      if (state.tun?.supported !== true) {
        // Nothing could run this mode here; say so rather than doing nothing.
        fail(gen, "unknown", server);
        return;
      }
      if (state.tun.ready !== true) {
        const key = settings.mode === "dpi" ? "zapret_need_admin" : "tun_need_admin";
        ctx.set({ status: "error", storedError: { code: "need_admin", source: { key } } });
        return;
      }
    }
    ctx.set({ status: "connecting", currentPing: null });
    let status: CoreStatus;
    try {
      status = await startCore(server, options.force === true);
    } catch (reason) {
      if (gen === counters.connectGen) fail(gen, connectFailureCode(reason), server);
      return;
    }
    if (gen !== counters.connectGen) {
      if (status.running) void reconcile(settings.mode);
      return;
    }
    counters.failed.clear();
    const warning = status.warning ? CONNECT_WARNINGS[status.warning] : undefined;
    if (warning) ctx.actions.toast("info", { text: warning });
    ctx.set({
      status: "connected",
      connectedAt: status.startedAt || deps.clock.now(),
      sessionTraffic: ZERO,
      speed: ZERO,
      currentPing: null,
    });
  };

  function fail(gen: number, code: string, server: ServerRecord | null) {
    if (gen !== counters.connectGen) return;
    if (code === "cancelled") {
      ctx.set({ status: "disconnected" });
      return;
    }
    if (code === "node_unreachable" && server) {
      counters.failed.add(server.id);
      ctx.set({ pings: { ...ctx.get().pings, [server.id]: null } });
    }
    ctx.set({ status: "error", storedError: failureError(code) });
    if (code !== "need_admin") ctx.actions.toast("error", { text: CONNECT_FAILURES[code]! });
  }

  const disconnect: Actions["disconnect"] = async (reconnecting = false) => {
    const gen = ++counters.connectGen;
    ctx.set({ status: "disconnecting" });
    await deps.commands.coreStop(reconnecting);
    if (gen !== counters.connectGen) return;
    ctx.set({ status: "disconnected", speed: ZERO, currentPing: null });
  };

  const toggle: Actions["toggle"] = async () => {
    const { status } = ctx.get();
    if (status === "connected") await disconnect(false);
    else if (status === "disconnected" || status === "error") await connect();
  };

  const selectServer: Actions["selectServer"] = async (id) => {
    const { status, servers, settings } = ctx.get();
    if (status === "connecting" || status === "disconnecting") return;
    const server = servers.find((s) => s.id === id);
    if (!server) return;
    ctx.set({ selectedId: id });
    if (status === "connected" && settings.mode !== "dpi") {
      await disconnect(true);
      await connect(server);
    }
  };

  const connectOther: Actions["connectOther"] = async () => {
    const { servers, selected, pings } = ctx.get();
    const next = nextCandidate(servers, selected?.id ?? null, counters.failed, pings);
    if (!next) {
      ctx.actions.toast("error", { key: "node_none_left" });
      return;
    }
    ctx.set({ selectedId: next.id });
    await connect(next);
  };

  const setError: Actions["setError"] = (error) => {
    ctx.set({ storedError: error ? { code: error.code, source: { message: error.message } } : null });
  };

  return { connect, disconnect, toggle, selectServer, connectOther, setError };
}
