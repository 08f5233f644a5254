import type { DeviceInfo, TunSupport } from "../bridge";
import { isWindowsDevice } from "../bridge/answers";
import { translate } from "../i18n";
import type { Mode } from "../logic/state/settings";
import { daysLeft, deviceRetrying, offerRenew, offerTopUp, subscriptionState } from "../logic/subscription";
import { readText } from "./textSource";
import type { Derived, StoreData } from "./types";

export function supportedModes(tun: TunSupport | null, device: DeviceInfo | null): Mode[] {
  const modes: Mode[] = tun?.supported === true ? ["tun", "proxy"] : ["proxy"];
  if (isWindowsDevice(device)) modes.push("dpi");
  return modes;
}

export const BUSY_STATES = new Set(["connecting", "connected", "disconnecting"]);

// `previous` (with the language its `t` speaks) lets unchanged parts keep their identity, since
// screens compare by reference.
export function derive(data: StoreData, now: number, previous: { derived: Derived; lang: string; toasts: StoreData["toasts"] } | null): Derived {
  const servers = data.profile?.servers ?? [];
  const lang = data.settings.lang;
  const t: Derived["t"] = previous && previous.lang === lang ? previous.derived.t : (key, values) => translate(lang, key, values);
  const modes = supportedModes(data.tun, data.device);
  const stored = data.storedError;
  const source = stored?.source;
  const message = source ? readText(source, t, lang) : "";
  const limit = data.subProblem?.code === "device_limit" && !data.subProblem.dismissed ? data.subProblem : null;
  const profiles = Array.isArray(data.zapretProfiles) ? data.zapretProfiles : [];
  const choice = data.settings.zapretProfile;
  return {
    servers,
    selected: servers.find((s) => s.id === data.selectedId) ?? servers[0] ?? null,
    supportedModes: previous && sameList(previous.derived.supportedModes, modes) ? previous.derived.supportedModes : modes,
    busy: BUSY_STATES.has(data.status),
    error: stored ? { code: stored.code, message } : null,
    subState: subscriptionState(data.profile, data.subProblem, now),
    usage: data.profile?.meta.usage ?? null,
    daysLeft: daysLeft(data.profile?.meta.usage, now),
    offerRenew: offerRenew(data.profile, now),
    offerTopUp: offerTopUp(data.profile?.meta.usage),
    deviceLimit: limit,
    deviceRetrying: limit !== null && deviceRetrying(limit.since, now),
    zapretProfile: profiles.includes(choice) ? choice : (profiles[0] ?? ""),
    shownToasts:
      previous && previous.lang === lang && previous.toasts === data.toasts
        ? previous.derived.shownToasts
        : data.toasts.map((toast) => ({ ...toast, text: readText(toast.text, t, lang) })),
    t,
  };
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}
