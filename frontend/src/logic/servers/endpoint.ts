import { splitHostPort } from "../sharelinks/split";
import { asObject, firstObjectOf, type JsonObject } from "../xray/json";

/** Where an outbound connects to. `port` is the raw number (0 when missing or unreadable). */
export interface Endpoint {
  address: string | undefined;
  port: number;
}

function addressText(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number") return String(value);
  return undefined;
}

function portNumber(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** `host:port` or `[host]:port` of a WireGuard peer. */
function fromPeerEndpoint(text: string | undefined): Endpoint {
  if (text === undefined) return { address: undefined, port: 0 };
  const { host, portText } = splitHostPort(text);
  return { address: host || undefined, port: /^\d+$/.test(portText) ? portNumber(Number(portText)) : 0 };
}

/** Address and port from `vnext[0]`, `servers[0]`, flat settings, or the first WireGuard peer. */
export function outboundEndpoint(outbound: JsonObject): Endpoint {
  const settings = asObject(outbound["settings"]);
  if (!settings) return { address: undefined, port: 0 };
  const target = firstObjectOf(settings["vnext"]) ?? firstObjectOf(settings["servers"]) ?? (settings["address"] !== undefined ? settings : undefined);
  if (target) return { address: addressText(target["address"]), port: portNumber(target["port"]) };
  const peer = firstObjectOf(settings["peers"]);
  return fromPeerEndpoint(typeof peer?.["endpoint"] === "string" ? peer["endpoint"] : undefined);
}
