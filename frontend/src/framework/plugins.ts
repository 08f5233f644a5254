import type { BridgeClient } from "./client";

// The framework's own commands (window operations and plug-ins), named "plugin:<area>|<op>".
// The native bridge serves them itself; they never reach the application's command table.
export const PLUGIN_COMMANDS = {
  windowMinimize: "plugin:window|minimize",
  windowToggleMaximize: "plugin:window|toggle_maximize",
  windowClose: "plugin:window|close",
  windowHide: "plugin:window|hide",
  windowShow: "plugin:window|show",
  windowStartDragging: "plugin:window|start_dragging",
  windowIsVisible: "plugin:window|is_visible",
  windowSetFocus: "plugin:window|set_focus",
  autostartIsEnabled: "plugin:autostart|is_enabled",
  autostartEnable: "plugin:autostart|enable",
  autostartDisable: "plugin:autostart|disable",
  openerOpenUrl: "plugin:opener|open_url",
  appVersion: "plugin:app|version",
  notificationIsPermissionGranted: "plugin:notification|is_permission_granted",
  notificationRequestPermission: "plugin:notification|request_permission",
  notificationNotify: "plugin:notification|notify",
  deepLinkGetCurrent: "plugin:deep-link|get_current",
} as const;

// The events the native side sends to the page.
export const NATIVE_EVENTS = ["core-exit", "updater-progress", "tray-toggle", "deep-link", "notification-click"] as const;
export type NativeEvent = (typeof NATIVE_EVENTS)[number];

export interface WindowPlugin {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  hide(): Promise<void>;
  show(): Promise<void>;
  startDragging(): Promise<void>;
  // Shown on screen and not minimised.
  isVisible(): Promise<boolean>;
  setFocus(): Promise<void>;
}

export interface AutostartPlugin {
  isEnabled(): Promise<boolean>;
  enable(): Promise<void>;
  disable(): Promise<void>;
}

export type PermissionState = "granted" | "denied" | "default";

export interface NotificationPlugin {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<PermissionState>;
  notify(message: { title: string; body: string }): Promise<void>;
}

export interface Plugins {
  window: WindowPlugin;
  autostart: AutostartPlugin;
  opener: { openUrl(url: string): Promise<void> };
  app: { version(): Promise<string> };
  notification: NotificationPlugin;
  deepLink: { getCurrent(): Promise<string[] | null> };
}

function asPermission(v: unknown): PermissionState {
  if (v === true || v === "granted") return "granted";
  if (v === "denied") return "denied";
  return "default";
}

export function createPlugins(client: BridgeClient): Plugins {
  const C = PLUGIN_COMMANDS;
  const run = async (cmd: string, args?: Record<string, unknown>): Promise<void> => {
    await client.invoke(cmd, args);
  };
  return {
    window: {
      minimize: () => run(C.windowMinimize),
      toggleMaximize: () => run(C.windowToggleMaximize),
      close: () => run(C.windowClose),
      hide: () => run(C.windowHide),
      show: () => run(C.windowShow),
      startDragging: () => run(C.windowStartDragging),
      isVisible: async () => (await client.invoke<unknown>(C.windowIsVisible)) === true,
      setFocus: () => run(C.windowSetFocus),
    },
    autostart: {
      isEnabled: async () => (await client.invoke<unknown>(C.autostartIsEnabled)) === true,
      enable: () => run(C.autostartEnable),
      disable: () => run(C.autostartDisable),
    },
    opener: { openUrl: (url) => run(C.openerOpenUrl, { url }) },
    app: { version: async () => String(await client.invoke<unknown>(C.appVersion)) },
    notification: {
      isPermissionGranted: async () => (await client.invoke<unknown>(C.notificationIsPermissionGranted)) === true,
      requestPermission: async () => asPermission(await client.invoke<unknown>(C.notificationRequestPermission)),
      notify: ({ title, body }) => run(C.notificationNotify, { title, body }),
    },
    deepLink: {
      getCurrent: async () => {
        const v = await client.invoke<unknown>(C.deepLinkGetCurrent);
        return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : null;
      },
    },
  };
}
