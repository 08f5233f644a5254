import { describe, expect, it, vi } from "vitest";
import { createClient } from "../framework/client";
import { createPlugins } from "../framework/plugins";
import { failure, ok, scriptedTransport, type Script } from "../test-support/scriptedTransport";
import { createCommands, type Commands } from "./commands";
import { createEvents } from "./events";
import { COMMAND_NAMES, contractProblem } from "./manifest";
import { createBridge, lazyShared, type Bridge, type PageWindow } from "./surface";

interface Stack {
  bridge: Bridge;
  commands: Commands;
  events: ReturnType<typeof createEvents>;
  transport: ReturnType<typeof scriptedTransport>;
  invoked: { command: string; args: Record<string, unknown> | undefined }[];
  focus: Set<() => void>;
  page: { hidden: boolean };
}

function stack(script?: Script): Stack {
  const transport = scriptedTransport(script);
  const client = createClient(transport);
  const focus = new Set<() => void>();
  const page = { hidden: false };
  const pageWindow: PageWindow = {
    hidden: () => page.hidden,
    onFocus: (cb) => {
      const entry = () => cb();
      focus.add(entry);
      return () => focus.delete(entry);
    },
  };
  const bridge = createBridge({ client, plugins: createPlugins(client), page: pageWindow });
  const invoked: Stack["invoked"] = [];
  const recording = async () => ({
    invoke: <T>(command: string, args?: Record<string, unknown>) => {
      invoked.push({ command, args });
      return bridge.invoke<T>(command, args);
    },
  });
  return { bridge, commands: createCommands(recording), events: createEvents(async () => bridge), transport, invoked, focus, page };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const runConfig = { inbounds: [{ protocol: "socks", port: 0 }] };
const labels = { connected: true, tooltip: "Zelvik VPN", toggle: "Отключить", show: "Открыть", quit: "Выйти" };

// wrapper call, command name, arguments sent (undefined: none)
const wrappers: [string, (c: Commands) => Promise<unknown>, string, Record<string, unknown> | undefined][] = [
  [
    "coreStart",
    (c) => c.coreStart({ config: '{"a":1}', socksPort: 10808, mode: "proxy", systemProxy: true }),
    "core_start",
    { config: '{"a":1}', socksPort: 10808, mode: "proxy", systemProxy: true, skipCheck: false },
  ],
  [
    "coreStart skipCheck",
    (c) => c.coreStart({ config: "{}", socksPort: 1, mode: "tun", systemProxy: false, skipCheck: true }),
    "core_start",
    { config: "{}", socksPort: 1, mode: "tun", systemProxy: false, skipCheck: true },
  ],
  ["coreStop", (c) => c.coreStop(), "core_stop", { reconnecting: false }],
  ["coreStop reconnecting", (c) => c.coreStop(true), "core_stop", { reconnecting: true }],
  ["coreStatus", (c) => c.coreStatus(), "core_status", undefined],
  ["coreTraffic", (c) => c.coreTraffic(), "core_traffic", undefined],
  ["fetchSubscription", (c) => c.fetchSubscription("https://s/x", { "x-hwid": "h" }), "fetch_subscription", { url: "https://s/x", headers: { "x-hwid": "h" } }],
  ["probeConfig", (c) => c.probeConfig(runConfig), "probe_config", { config: runConfig }],
  ["probeCurrent", (c) => c.probeCurrent(), "probe_current", undefined],
  ["probeTcp", (c) => c.probeTcp("203.0.113.1", 443), "probe_tcp", { address: "203.0.113.1", port: 443 }],
  ["setCompact", (c) => c.setCompact(true), "set_compact", { compact: true }],
  ["telegramStatus", (c) => c.telegramStatus(), "telegram_status", undefined],
  ["telegramStart", (c) => c.telegramStart(), "telegram_start", undefined],
  ["telegramOpen", (c) => c.telegramOpen(), "telegram_open", undefined],
  ["telegramStop", (c) => c.telegramStop(), "telegram_stop", undefined],
  ["localHealth", (c) => c.localHealth(), "local_health", undefined],
  ["setPresence true", (c) => c.setPresence(true), "set_presence", { enabled: true }],
  ["setPresence null", (c) => c.setPresence(null), "set_presence", { enabled: null }],
  ["serviceChecks", (c) => c.serviceChecks(), "diagnostic_checks", undefined],
  ["zapretProfiles", (c) => c.zapretProfiles(), "zapret_profiles", undefined],
  ["zapretStart", (c) => c.zapretStart("zelvik-auto").catch(() => null), "zapret_start", { profile: "zelvik-auto" }],
  ["deviceInfo", (c) => c.deviceInfo(), "device_info", undefined],
  ["runningApplications", (c) => c.runningApplications(), "running_applications", undefined],
  ["chooseExecutable", (c) => c.chooseExecutable(), "choose_executable", undefined],
  ["tunSupport", (c) => c.tunSupport(), "tun_support", undefined],
  ["adminAtLaunch", (c) => c.adminAtLaunch(), "admin_at_launch", undefined],
  ["setAdminAtLaunch", (c) => c.setAdminAtLaunch(false), "set_admin_at_launch", { enabled: false }],
  ["relaunchAsAdmin", (c) => c.relaunchAsAdmin(), "relaunch_as_admin", undefined],
  ["grantTunCapability", (c) => c.grantTunCapability(), "grant_tun_capability", undefined],
  ["readState", (c) => c.readState(), "read_state", undefined],
  ["writeState", (c) => c.writeState('{"v":1}'), "write_state", { data: '{"v":1}' }],
  ["takePendingLinks", (c) => c.takePendingLinks(), "take_pending_links", undefined],
  ["setTray", (c) => c.setTray(labels), "set_tray", { labels }],
  ["setCloseToTray", (c) => c.setCloseToTray(true), "set_close_to_tray", { enabled: true }],
  ["quit", (c) => c.quit(), "quit_app", undefined],
  ["updaterEnabled", (c) => c.updaterEnabled(), "updater_enabled", undefined],
  ["updaterCheck", (c) => c.updaterCheck(), "updater_check", undefined],
  ["updaterDownload", (c) => c.updaterDownload(), "updater_download", undefined],
  ["updaterInstall", (c) => c.updaterInstall(), "updater_install", undefined],
];

describe("command wrappers", () => {
  it("cover every command of the manifest, one wrapper each", () => {
    const s = stack();
    expect(Object.keys(s.commands)).toHaveLength(COMMAND_NAMES.length);
    expect(new Set(wrappers.map(([, , command]) => command))).toEqual(new Set(COMMAND_NAMES));
  });

  it.each(wrappers)("%s sends the keys the manifest gives its command", async (_name, run) => {
    const s = stack();
    await run(s.commands);
    for (const { command, args } of s.invoked) expect(contractProblem(command, args)).toBeNull();
  });

  it.each(wrappers)("%s sends its command and arguments", async (_name, run, command, args) => {
    const s = stack();
    await run(s.commands);
    expect(s.invoked).toEqual([{ command, args }]);
    expect(s.transport.sent.map(({ cmd, args: wire }) => ({ cmd, wire }))).toEqual([{ cmd: command, wire: args ?? {} }]);
  });

  it("sends the run configuration as text to core_start and as an object to probe_config", async () => {
    const s = stack();
    await s.commands.coreStart({ config: JSON.stringify(runConfig), socksPort: 1, mode: "proxy", systemProxy: false });
    await s.commands.probeConfig(runConfig);
    expect(typeof s.transport.sent[0]!.args.config).toBe("string");
    expect(s.transport.sent[1]!.args.config).toEqual(runConfig);
  });
});

describe("answers and rejections", () => {
  const commandError = { code: "port_busy", message: "Порт 10808 занят" };

  it.each([
    ["a CommandError passes through", commandError, commandError],
    [
      "a text becomes unknown",
      "invalid args `socksPort` for command `core_start`",
      { code: "unknown", message: "invalid args `socksPort` for command `core_start`" },
    ],
    ["null becomes unknown", null, { code: "unknown", message: "" }],
    ["a record without code becomes unknown", { message: 5 }, { code: "unknown", message: "[object Object]" }],
  ])("coreStart: %s", async (_name, value, expected) => {
    const s = stack(() => failure(value));
    await expect(s.commands.coreStart({ config: "{}", socksPort: 1, mode: "proxy", systemProxy: false })).rejects.toEqual(expected);
  });

  it("zapretStart needs running true", async () => {
    const running = { running: true, mode: "dpi", startedAt: 5, warning: null };
    await expect(stack(() => ok(running)).commands.zapretStart("p")).resolves.toEqual(running);
    await expect(stack(() => ok({ ...running, running: false })).commands.zapretStart("p")).rejects.toEqual({ code: "zapret_failed", message: "" });
    await expect(stack(() => failure({ code: "zapret_profile", message: "m" })).commands.zapretStart("p")).rejects.toEqual({
      code: "zapret_profile",
      message: "m",
    });
  });

  it("turns rejections into neutral values where the page does not act on them", async () => {
    const s = stack(() => failure("Не удалось выполнить действие."));
    await expect(s.commands.takePendingLinks()).resolves.toEqual([]);
    await expect(s.commands.updaterEnabled()).resolves.toBe(false);
    await expect(s.commands.coreStop()).resolves.toBeUndefined();
    await expect(s.commands.setTray(labels)).resolves.toBeUndefined();
    await expect(s.commands.setCloseToTray(false)).resolves.toBeUndefined();
  });

  it("passes other rejections on as received, so telegramStart's storage text is recognised", async () => {
    const s = stack(() => failure("storage"));
    await expect(s.commands.telegramStart()).rejects.toBe("storage");
    await expect(s.commands.readState()).rejects.toBe("storage");
  });

  it("reads the answer forms", async () => {
    const answers: Record<string, unknown> = {
      take_pending_links: ["rirezudiz://a", 5, "rirezudiz://b"],
      probe_tcp: 42,
      probe_current: null,
      core_traffic: null,
      choose_executable: null,
      read_state: null,
      set_presence: true,
      running_applications: ["chrome.exe", " chrome.exe ", "C:\\Apps\\x.exe", "C:/Apps/x.exe", "a:b.exe"],
      zapret_profiles: ["zelvik-auto", "general"],
    };
    const s = stack((cmd) => ok(answers[cmd]));
    const c = s.commands;
    expect(await c.takePendingLinks()).toEqual(["rirezudiz://a", "rirezudiz://b"]);
    expect(await c.probeTcp("a", 1)).toBe(42);
    expect(await c.probeCurrent()).toBeNull();
    expect(await c.coreTraffic()).toBeNull();
    expect(await c.chooseExecutable()).toBeNull();
    expect(await c.readState()).toBeNull();
    expect(await c.setPresence(null)).toBe(true);
    expect(await c.runningApplications()).toEqual(["chrome.exe", "C:/Apps/x.exe"]);
    expect(await c.zapretProfiles()).toEqual(["zelvik-auto", "general"]);
  });
});

describe("bridge surface", () => {
  it("listen and onFocus removals really detach", async () => {
    const s = stack();
    const seen: string[] = [];
    const stopExit = await s.events.onCoreExit(() => seen.push("exit"));
    const stopFocus = await s.bridge.window.onFocus(() => seen.push("focus"));
    s.transport.emit("core-exit", null);
    for (const f of s.focus) f();
    await settle();
    stopExit();
    stopFocus();
    s.transport.emit("core-exit", null);
    for (const f of s.focus) f();
    await settle();
    expect(seen.sort()).toEqual(["exit", "focus"]);
  });

  it.each([
    [{ downloaded: 50, total: 200 }, 0.25],
    [{ downloaded: 300, total: 200 }, 1],
    [{ downloaded: 5, total: 0 }, null],
    [{ downloaded: 5 }, null],
    [null, null],
  ])("updater-progress %j gives %s", async (payload, expected) => {
    const s = stack();
    const seen: (number | null)[] = [];
    await s.events.onUpdaterProgress((p) => seen.push(p));
    s.transport.emit("updater-progress", payload);
    await settle();
    expect(seen).toEqual([expected]);
  });

  it.each([
    ["granted", { is_permission_granted: true }, true, ["is_permission_granted", "notify"]],
    ["granted on request", { is_permission_granted: false, request_permission: "granted" }, true, ["is_permission_granted", "request_permission", "notify"]],
    ["denied", { is_permission_granted: false, request_permission: "denied" }, false, ["is_permission_granted", "request_permission"]],
  ])("notify when %s", async (_name, answers: Record<string, unknown>, permitted, ops) => {
    const s = stack((cmd) => ok(answers[cmd.split("|")[1]!] ?? null));
    await expect(s.bridge.notify("Подписка", "Осталось 2 дня")).resolves.toBe(permitted);
    expect(s.transport.sent.map((c) => c.cmd)).toEqual(ops.map((op) => `plugin:notification|${op}`));
    if (permitted) expect(s.transport.sent.at(-1)!.args).toEqual({ title: "Подписка", body: "Осталось 2 дня" });
  });

  it.each([
    [false, true, true],
    [true, true, false],
    [false, false, false],
  ])("isVisible with document hidden %s and native visible %s is %s", async (hidden, native, expected) => {
    const s = stack(() => ok(native));
    s.page.hidden = hidden;
    await expect(s.bridge.window.isVisible()).resolves.toBe(expected);
  });

  it.each([
    ["https://t.invalid/zelvik_bot", true],
    ["tg://proxy?server=127.0.0.1&port=1&secret=ee", true],
    ["http://example.com", false],
    ["file:///etc/passwd", false],
    ["search-ms:query=x", false],
    ["ms-settings:network", false],
    ["javascript:alert(1)", false],
    ["not a url", false],
  ])("openUrl %s opens: %s", async (url, opens) => {
    const s = stack();
    const result = s.bridge.openUrl(url);
    if (opens) {
      await expect(result).resolves.toBeUndefined();
      expect(s.transport.sent).toEqual([expect.objectContaining({ cmd: "plugin:opener|open_url", args: { url } })]);
    } else {
      await expect(result).rejects.toMatchObject({ code: "url_not_allowed" });
      expect(s.transport.sent).toEqual([]);
    }
  });

  it.each([
    ["minimize", (b: Bridge) => b.window.minimize(), "plugin:window|minimize"],
    ["toggleMaximize", (b: Bridge) => b.window.toggleMaximize(), "plugin:window|toggle_maximize"],
    ["close", (b: Bridge) => b.window.close(), "plugin:window|close"],
    ["autostart.isEnabled", (b: Bridge) => b.autostart.isEnabled(), "plugin:autostart|is_enabled"],
    ["autostart.enable", (b: Bridge) => b.autostart.enable(), "plugin:autostart|enable"],
    ["autostart.disable", (b: Bridge) => b.autostart.disable(), "plugin:autostart|disable"],
    ["appVersion", (b: Bridge) => b.appVersion(), "plugin:app|version"],
  ])("%s sends %s", async (_name, run, cmd) => {
    const s = stack(() => ok("1.0.11"));
    await run(s.bridge);
    expect(s.transport.sent.map((c) => c.cmd)).toEqual([cmd]);
  });

  it("two concurrent first uses load once and share the bridge", async () => {
    const load = vi.fn(async () => ({ made: Symbol("bridge") }));
    const get = lazyShared(load);
    const [a, b] = await Promise.all([get(), get()]);
    expect(a).toBe(b);
    expect(await get()).toBe(a);
    expect(load).toHaveBeenCalledTimes(1);
  });
});
