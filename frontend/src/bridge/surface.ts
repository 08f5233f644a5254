import type { BridgeClient, EventHandler, JsonArgs, Plugins, Unlisten } from "../framework";
import { isOpenableUrl, URL_NOT_ALLOWED } from "./openUrl";
import type { CommandError } from "./types";

// The one object through which the page reaches the native side.
export interface Bridge {
  invoke<T = unknown>(command: string, args?: JsonArgs): Promise<T>;
  listen(event: string, callback: EventHandler): Promise<Unlisten>;
  // Rejects with {code: "url_not_allowed"} and opens nothing unless the URL is https: or tg:.
  openUrl(url: string): Promise<void>;
  appVersion(): Promise<string>;
  // Asks for permission when not granted; sends only when permitted; answers whether it was.
  notify(title: string, body: string): Promise<boolean>;
  window: {
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    close(): Promise<void>;
    isVisible(): Promise<boolean>;
    onFocus(callback: () => void): Promise<Unlisten>;
  };
  autostart: {
    isEnabled(): Promise<boolean>;
    enable(): Promise<void>;
    disable(): Promise<void>;
  };
}

// What the page itself knows about its window.
export interface PageWindow {
  hidden(): boolean;
  onFocus(callback: () => void): Unlisten;
}

export interface BridgeParts {
  client: BridgeClient;
  plugins: Plugins;
  page: PageWindow;
}

export function createBridge({ client, plugins, page }: BridgeParts): Bridge {
  return {
    invoke: (command, args) => client.invoke(command, args),
    listen: async (event, callback) => client.listen(event, callback),
    openUrl: async (url) => {
      if (!isOpenableUrl(url)) {
        const refused: CommandError = { code: URL_NOT_ALLOWED, message: "only https: and tg: links open" };
        throw refused;
      }
      await plugins.opener.openUrl(url);
    },
    appVersion: () => plugins.app.version(),
    notify: async (title, body) => {
      const n = plugins.notification;
      const permitted = (await n.isPermissionGranted()) || (await n.requestPermission()) === "granted";
      if (permitted) await n.notify({ title, body });
      return permitted;
    },
    window: {
      minimize: () => plugins.window.minimize(),
      toggleMaximize: () => plugins.window.toggleMaximize(),
      close: () => plugins.window.close(),
      // The native answer is true only for a shown window that is not minimised.
      isVisible: async () => !page.hidden() && (await plugins.window.isVisible()),
      onFocus: async (callback) => page.onFocus(callback),
    },
    autostart: {
      isEnabled: () => plugins.autostart.isEnabled(),
      enable: () => plugins.autostart.enable(),
      disable: () => plugins.autostart.disable(),
    },
  };
}

// Made on first use and shared; concurrent first uses share one load.
export function lazyShared<T>(load: () => Promise<T>): () => Promise<T> {
  let made: Promise<T> | null = null;
  return () => {
    made ??= load().catch((e: unknown) => {
      made = null;
      throw e;
    });
    return made;
  };
}
