import type { JsonObject } from "./json";

export type TunPlatform = "windows" | "macos" | "linux";

/** TUN options as the store passes them (the last three are optional overrides). */
export interface TunOptions {
  platform: TunPlatform;
  blockDnsLeak: boolean;
  mtu?: number;
  ipv6?: boolean;
  dns?: string[];
  name?: string;
}

const WINDOWS_ROUTES_V4 = ["0.0.0.0/2", "64.0.0.0/2", "128.0.0.0/2", "192.0.0.0/2"];
const DEFAULT_NAMES: Partial<Record<TunPlatform, string>> = { windows: "RirezuDIZ", linux: "zelvik0" };

/**
 * The TUN inbound. The engine reads it back: a route containing `:` means it verifies IPv6
 * routing, and it uses `dns` and the adapter in its route checks.
 */
export function tunInbound(tun: TunOptions, sniffing: JsonObject): JsonObject {
  const ipv6 = tun.ipv6 ?? true;
  const windows = tun.platform === "windows";
  const routes = windows ? [...WINDOWS_ROUTES_V4, ...(ipv6 ? ["::/1", "8000::/1"] : [])] : ["0.0.0.0/0", ...(ipv6 ? ["::/0"] : [])];
  const settings: JsonObject = {
    mtu: tun.mtu ?? 1500,
    gateway: ipv6 ? ["172.19.0.1/30", "fdfe:dcba:9876::1/126"] : ["172.19.0.1/30"],
    dns: tun.dns ? [...tun.dns] : windows ? ["172.19.0.2"] : ["1.1.1.1"],
    autoSystemRoutingTable: routes,
  };
  const name = tun.name ?? DEFAULT_NAMES[tun.platform];
  if (name !== undefined) settings["name"] = name;
  settings["autoOutboundsInterface"] = "auto";
  if (windows) {
    settings["desc"] = "Zelvik VPN";
    if (tun.blockDnsLeak) settings["autoSystemWfpBlockLeak"] = ["dns"];
  }
  return { tag: "tun", port: 0, protocol: "tun", settings, sniffing };
}
