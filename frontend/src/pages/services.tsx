import { createContext, useContext, type ReactNode } from "react";
import { commands, getBridge, type Bridge } from "../bridge";
import { buildConfig } from "../config/build";
import { supportTarget } from "../logic/ui/links";
import { useStore } from "../store";
import type { Commands } from "../bridge/commands";
import { systemClock, type Clock } from "../runtime/clock";
import { createVisualEffects, type VisualEffectsSource } from "../runtime/visualEffects";

// What the pages reach outside the store: native commands the store does not wrap, the link
// opener, the clipboard, launch at login, time, the document's visibility and the effects choice.
export interface PageServices {
  commands: Pick<
    Commands,
    | "telegramStatus"
    | "telegramStart"
    | "telegramStop"
    | "telegramOpen"
    | "coreStatus"
    | "serviceChecks"
    | "localHealth"
    | "tunSupport"
    | "runningApplications"
    | "chooseExecutable"
    | "adminAtLaunch"
    | "setAdminAtLaunch"
    | "quit"
  >;
  // The bridge's opener (https and tg links). Only links the page built itself go here.
  openLink(url: string): Promise<void>;
  clipboard: { write(text: string): Promise<void>; read(): Promise<string> };
  autostart: Bridge["autostart"];
  clock: Clock;
  visibility: { hidden(): boolean; subscribe(callback: () => void): () => void };
  effects: VisualEffectsSource;
}

const documentVisibility: PageServices["visibility"] = {
  hidden: () => document.visibilityState === "hidden",
  subscribe(callback) {
    document.addEventListener("visibilitychange", callback);
    return () => document.removeEventListener("visibilitychange", callback);
  },
};

let defaults: PageServices | null = null;

// The services of the real page, made once.
export function defaultPageServices(): PageServices {
  defaults ??= {
    commands,
    openLink: async (url) => (await getBridge()).openUrl(url),
    clipboard: {
      write: (text) => navigator.clipboard.writeText(text),
      read: () => navigator.clipboard.readText(),
    },
    autostart: {
      isEnabled: async () => (await getBridge()).autostart.isEnabled(),
      enable: async () => (await getBridge()).autostart.enable(),
      disable: async () => (await getBridge()).autostart.disable(),
    },
    clock: systemClock,
    visibility: documentVisibility,
    effects: createVisualEffects({
      storage: typeof localStorage === "undefined" ? null : localStorage,
      matchMedia: typeof matchMedia === "undefined" ? null : (q) => matchMedia(q),
    }),
  };
  return defaults;
}

const Services = createContext<PageServices | null>(null);

export function PageServicesProvider({ services, children }: { services: PageServices; children: ReactNode }) {
  return <Services.Provider value={services}>{children}</Services.Provider>;
}

export function usePageServices(): PageServices {
  return useContext(Services) ?? defaultPageServices();
}

// Opens the support address of the subscription: a Telegram link through the bridge's opener, a
// web page through the store, anything else becomes the bot link.
export function useOpenSupport(): () => void {
  const { openLink } = usePageServices();
  const supportUrl = useStore((s) => s.profile?.meta.supportUrl);
  const openUrl = useStore((s) => s.openUrl);
  const toast = useStore((s) => s.toast);
  return () => {
    const target = supportTarget(supportUrl, buildConfig.bot.link);
    if (target.via === "web") openUrl(target.url);
    else openLink(target.url).catch(() => toast("error", { key: "err_generic" }));
  };
}
