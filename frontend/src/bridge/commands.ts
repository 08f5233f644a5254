import { isValidAppPath } from "../logic/xray/appPaths";
import { latency, stringList, toCommandError } from "./answers";
import type { CommandName } from "./manifest";
import type { Bridge } from "./surface";
import type {
  CoreStartArgs,
  CoreStatus,
  DeviceInfo,
  Diagnostics,
  LocalHealth,
  RelayStatus,
  SubscriptionResponse,
  Traffic,
  TrayLabels,
  TunSupport,
  UpdateInfo,
} from "./types";

export type BridgeSource = () => Promise<Pick<Bridge, "invoke">>;

// One wrapper per native command. Wrappers without arguments send none. Rejections carry the
// native failure value unless a wrapper says otherwise.
export function createCommands(bridge: BridgeSource) {
  const call = async <T>(command: CommandName, args?: Record<string, unknown>): Promise<T> => (await bridge()).invoke<T>(command, args);
  // For commands that fail with a {code, message} record: every rejection reads as one.
  const recordCall = async <T>(command: CommandName, args?: Record<string, unknown>): Promise<T> => {
    try {
      return await call<T>(command, args);
    } catch (reason) {
      throw toCommandError(reason);
    }
  };
  // For commands whose failures the page does not act on.
  const quietCall = async (command: CommandName, args?: Record<string, unknown>): Promise<void> => {
    try {
      await call(command, args);
    } catch {
      // Ignored on purpose: nothing on the page depends on this answer.
    }
  };

  return {
    coreStart: ({ config, socksPort, mode, systemProxy, skipCheck = false }: CoreStartArgs) =>
      recordCall<CoreStatus>("core_start", { config, socksPort, mode, systemProxy, skipCheck }),
    coreStop: (reconnecting = false) => quietCall("core_stop", { reconnecting }),
    coreStatus: () => call<CoreStatus>("core_status"),
    coreTraffic: async (): Promise<Traffic | null> => (await call<Traffic | null>("core_traffic")) ?? null,
    fetchSubscription: (url: string, headers: Record<string, string>) => call<SubscriptionResponse>("fetch_subscription", { url, headers }),
    probeConfig: async (config: Record<string, unknown>) => latency(await recordCall<unknown>("probe_config", { config })),
    probeCurrent: async () => latency(await call<unknown>("probe_current")),
    probeTcp: async (address: string, port: number) => latency(await call<unknown>("probe_tcp", { address, port })),
    setCompact: async (compact: boolean): Promise<void> => {
      await call("set_compact", { compact });
    },
    telegramStatus: () => call<RelayStatus>("telegram_status"),
    telegramStart: () => call<RelayStatus>("telegram_start"),
    telegramOpen: async (): Promise<void> => {
      await call("telegram_open");
    },
    telegramStop: async (): Promise<void> => {
      await call("telegram_stop");
    },
    localHealth: () => call<LocalHealth>("local_health"),
    setPresence: async (enabled: boolean | null) => (await call<unknown>("set_presence", { enabled })) === true,
    serviceChecks: () => call<Diagnostics | null>("diagnostic_checks"),
    zapretProfiles: async () => stringList(await call<unknown>("zapret_profiles")),
    // A start that answers without `running` true did not start.
    zapretStart: async (profile: string): Promise<CoreStatus> => {
      const status = await recordCall<CoreStatus | null>("zapret_start", { profile });
      if (status?.running !== true) throw toCommandError({ code: "zapret_failed", message: "" });
      return status;
    },
    deviceInfo: () => call<DeviceInfo>("device_info"),
    // Only names and paths already in normal form are offered.
    runningApplications: async () => stringList(await call<unknown>("running_applications")).filter((entry) => isValidAppPath(entry) === entry),
    chooseExecutable: async (): Promise<string | null> => {
      const path = await call<unknown>("choose_executable");
      return typeof path === "string" ? path : null;
    },
    tunSupport: () => call<TunSupport>("tun_support"),
    adminAtLaunch: async () => (await call<unknown>("admin_at_launch")) === true,
    setAdminAtLaunch: async (enabled: boolean): Promise<void> => {
      await call("set_admin_at_launch", { enabled });
    },
    relaunchAsAdmin: async (): Promise<void> => {
      await call("relaunch_as_admin");
    },
    grantTunCapability: async (): Promise<void> => {
      await call("grant_tun_capability");
    },
    readState: async (): Promise<string | null> => {
      const text = await call<unknown>("read_state");
      return typeof text === "string" ? text : null;
    },
    writeState: async (data: string): Promise<void> => {
      await call("write_state", { data });
    },
    // A failure counts as no links.
    takePendingLinks: async (): Promise<string[]> => {
      try {
        return stringList(await call<unknown>("take_pending_links"));
      } catch {
        return [];
      }
    },
    setTray: (labels: TrayLabels) => quietCall("set_tray", { labels }),
    setCloseToTray: (enabled: boolean) => quietCall("set_close_to_tray", { enabled }),
    quit: async (): Promise<void> => {
      await call("quit_app");
    },
    // A failure counts as disabled.
    updaterEnabled: async (): Promise<boolean> => {
      try {
        return (await call<unknown>("updater_enabled")) === true;
      } catch {
        return false;
      }
    },
    updaterCheck: async (): Promise<UpdateInfo | null> => (await call<UpdateInfo | null>("updater_check")) ?? null,
    updaterDownload: async (): Promise<void> => {
      await call("updater_download");
    },
    updaterInstall: async (): Promise<void> => {
      await call("updater_install");
    },
  };
}

export type Commands = ReturnType<typeof createCommands>;
