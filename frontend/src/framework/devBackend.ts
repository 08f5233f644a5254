import type { Transport, TransportSink } from "./transport";
import { decodeIncoming } from "./wire";

// Development only (vite dev in a plain browser, without the native side): an in-memory stand-in
// that answers the native commands so that the screens can be worked on. The production build
// never includes it; there a page without the native side fails every call instead.
export const DEV_BACKEND_MARKER = "zelvik-dev-backend";

type Reply = { ok: boolean; value: unknown };
const done = (value: unknown = null): Reply => ({ ok: true, value });

export function createDevBackend(now: () => number = Date.now): Transport {
  let sink: TransportSink | null = null;
  let state: string | null = null;
  let autostart = false;
  let presence = false;
  let core = { running: false, mode: "", startedAt: 0, warning: null as string | null };
  let relay = { port: null as number | null, connections: 0, paused: false };

  const answer = (cmd: string, args: Record<string, unknown>): Reply => {
    switch (cmd) {
      case "plugin:app|version":
        return done(`0.0.0-${DEV_BACKEND_MARKER}`);
      case "plugin:window|is_visible":
      case "plugin:notification|is_permission_granted":
        return done(true);
      case "plugin:notification|request_permission":
        return done("granted");
      case "plugin:autostart|is_enabled":
        return done(autostart);
      case "plugin:autostart|enable":
      case "plugin:autostart|disable":
        autostart = cmd.endsWith("enable");
        return done();
      case "plugin:deep-link|get_current":
        return done(null);
      case "read_state":
        return done(state);
      case "write_state":
        state = typeof args.data === "string" ? args.data : state;
        return done();
      case "device_info":
        return done({ hwid: "0000000000000000", os: "Linux", osVersion: "dev", model: "Windows PC", arch: "x86_64" });
      case "core_start":
      case "zapret_start":
        core = { running: true, mode: cmd === "zapret_start" ? "dpi" : String(args.mode), startedAt: now(), warning: null };
        return done(core);
      case "core_stop":
        core = { running: false, mode: "", startedAt: 0, warning: null };
        return done();
      case "core_status":
        return done(core);
      case "core_traffic":
        return done(core.running ? { up: 0, down: 0 } : null);
      case "probe_config":
      case "probe_current":
      case "probe_tcp":
        return done(42);
      case "tun_support":
        return done({ supported: false, ready: false, action: "none" });
      case "zapret_profiles":
        return done(["zelvik-auto"]);
      case "take_pending_links":
      case "running_applications":
        return done([]);
      case "telegram_status":
        return done(relay);
      case "telegram_start":
        relay = { port: 1443, connections: 0, paused: false };
        return done(relay);
      case "telegram_stop":
        relay = { port: null, connections: 0, paused: false };
        return done();
      case "local_health":
        return done("verified");
      case "diagnostic_checks":
        return done({ youtube: true, discord: true, telegram: true });
      case "set_presence":
        if (typeof args.enabled === "boolean") presence = args.enabled;
        return done(presence);
      case "updater_enabled":
      case "admin_at_launch":
        return done(false);
      case "fetch_subscription":
        return { ok: false, value: "Загрузка подписки недоступна в режиме разработки." };
      case "updater_check":
      case "choose_executable":
      case "set_compact":
      case "set_tray":
      case "set_close_to_tray":
      case "set_admin_at_launch":
      case "telegram_open":
      case "grant_tun_capability":
        return done();
      default:
        if (cmd.startsWith("plugin:window|") || cmd === "plugin:opener|open_url" || cmd === "plugin:notification|notify") return done();
        return { ok: false, value: `command ${cmd} not found` };
    }
  };

  return {
    start(s) {
      sink = s;
    },
    send(text) {
      const call = JSON.parse(text) as { id: number; cmd: string; args?: Record<string, unknown> };
      const reply = answer(call.cmd, call.args ?? {});
      const out = JSON.stringify({ id: call.id, ok: reply.ok, value: reply.value });
      // Answers come later than the call, as they would from the native side.
      queueMicrotask(() => {
        if (decodeIncoming(out)) sink?.message(out);
      });
    },
  };
}
