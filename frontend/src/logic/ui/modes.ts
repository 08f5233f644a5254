import type { Mode } from "./frame";

// The label of each connection mode: a fixed prefix and a text key.
export interface ModeOption {
  mode: Mode;
  prefix: string;
  labelKey: string | null;
  hintKey: string;
}

const OPTIONS: Record<Mode, ModeOption> = {
  proxy: { mode: "proxy", prefix: "VPN · ", labelKey: "mode_proxy_short", hintKey: "mode_proxy_hint" },
  tun: { mode: "tun", prefix: "VPN · TUN", labelKey: null, hintKey: "mode_tun_hint" },
  dpi: { mode: "dpi", prefix: "", labelKey: "mode_dpi", hintKey: "mode_dpi_hint" },
};

export function modeOptions(modes: readonly Mode[]): ModeOption[] {
  return modes.map((m) => OPTIONS[m]);
}

// The compact home card names the mode only.
export function compactModeLabel(mode: Mode): { text: string } | { key: string } {
  if (mode === "tun") return { text: "TUN" };
  if (mode === "dpi") return { text: "Zapret" };
  return { key: "mode_proxy" };
}

export const AUTO_ZAPRET_PROFILE = "zelvik-auto";
