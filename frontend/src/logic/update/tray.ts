// The tray menu's labels and tooltip. Pure.
import { daysLeftText, type Lang } from "../../i18n";

export interface TrayLabels {
  connected: boolean;
  tooltip: string;
  toggle: string;
  show: string;
  quit: string;
}

// A Windows tray tooltip holds 127 UTF-16 units; a longer one would be refused and the old one
// would stay. Server names come from the subscription, so they are shortened and cleaned.
export const TOOLTIP_MAX = 127;
export const SERVER_NAME_MAX = 40;

const isControl = (ch: string) => {
  const c = ch.codePointAt(0) ?? 0;
  return c < 0x20 || (c >= 0x7f && c <= 0x9f);
};
const withoutControls = (text: string) => [...text].map((ch) => (isControl(ch) ? " " : ch)).join("");

function shorten(text: string, max: number): string {
  const units = [...text];
  return units.length <= max ? text : units.slice(0, max - 1).join("") + "…";
}

function fitUnits(text: string, max: number): string {
  if (text.length <= max) return text;
  let out = "";
  for (const ch of text) {
    if (out.length + ch.length > max - 1) break;
    out += ch;
  }
  return out + "…";
}

export function trayLabels(input: {
  lang: Lang;
  t: (key: string) => string;
  status: string;
  vpnMode: boolean;
  serverName: string | null;
  // Days left when the renew offer applies (at most 3; null = no expiry), else undefined.
  expiryDays: number | null | undefined;
}): TrayLabels {
  const connected = input.status === "connected";
  let tooltip = "Zelvik VPN — " + input.t(connected ? "status_connected" : "status_disconnected");
  if (connected && input.vpnMode && input.serverName) {
    tooltip += " (" + shorten(withoutControls(input.serverName).trim(), SERVER_NAME_MAX) + ")";
  }
  const expiry = input.expiryDays === undefined ? "" : "\n" + input.t("sub_title") + ": " + daysLeftText(input.lang, input.expiryDays);
  tooltip = fitUnits(tooltip, TOOLTIP_MAX - expiry.length) + expiry;
  return {
    connected,
    tooltip,
    toggle: input.t(connected ? "disconnect" : "connect"),
    show: input.t("tray_open"),
    quit: input.t("tray_quit"),
  };
}

export const sameLabels = (a: TrayLabels | null, b: TrayLabels) =>
  !!a && a.connected === b.connected && a.tooltip === b.tooltip && a.toggle === b.toggle && a.show === b.show && a.quit === b.quit;
