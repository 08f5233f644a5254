import type { JsonObject } from "./json";

/** Outbound protocols that can carry the VPN. */
export const PROXY_PROTOCOLS: ReadonlySet<string> = new Set(["vless", "vmess", "trojan", "shadowsocks", "hysteria", "socks", "http", "wireguard"]);

/** The inbound tags the builders create; rules that named the server's own inbounds get these. */
export const BUILDER_INBOUND_TAGS = ["socks", "http", "tun"] as const;

export function defaultSniffing(): JsonObject {
  return { enabled: true, destOverride: ["http", "tls", "quic"], routeOnly: false };
}

export function defaultDns(): JsonObject {
  return { servers: ["1.1.1.1", "8.8.8.8"], queryStrategy: "UseIPv4" };
}

/** The client's own executable, whose connectivity checks must keep using the tunnel. */
export const OWN_PROCESS = "zelvik-desktop.exe";

/**
 * Build-time hosts the routing depends on: the two connectivity-probe hosts (static-content first,
 * captive-portal second) and the video service's main domain.
 */
export interface RoutingHosts {
  probeHosts: readonly [string, string];
  videoDomain: string;
}

/**
 * Hosts from the build settings' two probe endpoint URLs (`https://<host>/generate_204`);
 * undefined when there are not two readable URLs.
 */
export function routingHostsFrom(probeEndpoints: readonly string[], videoDomain: string): RoutingHosts | undefined {
  const hosts = probeEndpoints.map((url) => (URL.canParse(url) ? new URL(url).hostname : ""));
  const [first, second] = hosts;
  if (hosts.length !== 2 || !first || !second) return undefined;
  return { probeHosts: [first, second], videoDomain };
}

export function probeMatchers(hosts: RoutingHosts): [string, string] {
  return [`full:${hosts.probeHosts[0]}`, `full:${hosts.probeHosts[1]}`];
}

export function videoMatchers(hosts: RoutingHosts): string[] {
  return ["geosite:youtube", `domain:${hosts.videoDomain}`, `full:www.${hosts.videoDomain}`];
}

const PRIVATE_PREFIXES = ["geoip:private", "geosite:private", "10.", "127.", "169.254.", "192.168.", "fc00:", "fe80:", "::1", "localhost"];

/** Whether a rule entry names a private destination (prefix match). */
export function isPrivateDestination(entry: unknown): boolean {
  if (typeof entry !== "string") return false;
  const text = entry.toLowerCase();
  return PRIVATE_PREFIXES.some((prefix) => text.startsWith(prefix)) || /^172\.(1[6-9]|2\d|3[01])\./.test(text);
}
