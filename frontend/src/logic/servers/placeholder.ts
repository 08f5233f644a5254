import { asObject, firstObjectOf, type JsonObject } from "../xray/json";
import type { Endpoint } from "./endpoint";

const ZERO_UUID = "00000000-0000-0000-0000-000000000000";
const LOCAL_ADDRESSES = new Set(["0.0.0.0", "127.0.0.1", "::", "::1", "localhost"]);

function userId(outbound: JsonObject): unknown {
  const settings = asObject(outbound["settings"]);
  const vnextUser = firstObjectOf(firstObjectOf(settings?.["vnext"])?.["users"]);
  return vnextUser?.["id"] ?? settings?.["id"];
}

/**
 * Whether a main outbound is a message dressed as a server (providers use such entries to show
 * that a subscription expired or the device limit is reached): no address, the all-zero user id,
 * a local address, or port 0 or 1.
 */
export function isPlaceholderOutbound(outbound: JsonObject, endpoint: Endpoint): boolean {
  if (!endpoint.address) return true;
  if (userId(outbound) === ZERO_UUID) return true;
  if (LOCAL_ADDRESSES.has(endpoint.address.toLowerCase())) return true;
  return endpoint.port === 0 || endpoint.port === 1;
}
