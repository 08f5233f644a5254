// What the frame and the home page show, from the store's state. Pure: the components only draw.
import type { SubState } from "../subscription/subState";

export type Status = "disconnected" | "connecting" | "connected" | "disconnecting" | "error";
export type Mode = "proxy" | "tun" | "dpi";
export type TunAction = "relaunch_admin" | "grant_capability" | "none";

export const isVpnMode = (mode: Mode) => mode !== "dpi";
export const isBusy = (status: Status) => status === "connecting" || status === "connected" || status === "disconnecting";
export const isTransitioning = (status: Status) => status === "connecting" || status === "disconnecting";

export interface TunState {
  supported: boolean;
  ready: boolean;
  action: TunAction;
}

export function adminBarVisible(tun: TunState | null, mode: Mode): boolean {
  if (!tun || tun.supported !== true || tun.ready === true) return false;
  return tun.action === "relaunch_admin" || mode === "tun" || mode === "dpi";
}

// What takes the place of the connect button in a VPN mode.
export type HomeBody = "onboarding" | "account" | "connect";
const ACCOUNT_STATES: readonly SubState[] = ["expired", "traffic_exhausted", "blocked", "none"];

export function homeBody(mode: Mode, hasProfile: boolean, subState: SubState, status: Status): HomeBody {
  if (!isVpnMode(mode)) return "connect";
  if (!hasProfile && subState === "none") return "onboarding";
  if (status !== "connected" && ACCOUNT_STATES.includes(subState)) return "account";
  return "connect";
}

export function connectDisabled(input: { status: Status; mode: Mode; hasServer: boolean; zapretProfile: string }): boolean {
  if (isTransitioning(input.status)) return true;
  if (input.status === "connected") return false;
  return isVpnMode(input.mode) ? !input.hasServer : input.zapretProfile === "";
}

// The error glow: on for an error seen first on home (or in compact mode), off for one that was
// already current when another page was last open.
export function errorGlow(input: { status: Status; onHome: boolean; error: unknown; errorSeenElsewhere: unknown }): boolean {
  return input.status === "error" && input.onHome && input.error != null && input.error !== input.errorSeenElsewhere;
}

// After a server did not answer: "Another server" only when there is another one.
export function unreachableActions(errorCode: string | undefined, serverCount: number): { other: boolean; anyway: boolean } {
  const unreachable = errorCode === "node_unreachable" || errorCode === "tun_unreachable";
  return { other: unreachable && serverCount > 1, anyway: unreachable };
}

export interface CompactToggleText {
  label: { ru: string; en: string };
  title: { ru: string; en: string };
}

export function compactToggleText(compact: boolean): CompactToggleText {
  return compact
    ? { label: { ru: "Развернуть", en: "Restore" }, title: { ru: "Обычный размер", en: "Restore window" } }
    : { label: { ru: "Мини", en: "Mini" }, title: { ru: "Компактный режим", en: "Compact window" } };
}

export const RESIZE_FAILED = { ru: "Не удалось изменить размер окна.", en: "Unable to resize the window." };
