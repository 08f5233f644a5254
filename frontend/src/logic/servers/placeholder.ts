import { asObject, firstObjectOf, type JsonObject } from "../xray/json";

const ZERO_UUID = "00000000-0000-0000-0000-000000000000";
const LOCAL_ADDRESSES = new Set(["0.0.0.0", "127.0.0.1", "::", "::1", "localhost"]);
/** The longest of LOCAL_ADDRESSES: a longer address is none of them, whatever its case. */
const LONGEST_LOCAL = 9;

function userId(outbound: JsonObject): unknown {
  const settings = asObject(outbound["settings"]);
  const vnextUser = firstObjectOf(firstObjectOf(settings?.["vnext"])?.["users"]);
  return vnextUser?.["id"] ?? settings?.["id"];
}

/**
 * Whether a main outbound to `address`:`port` is a message dressed as a server (providers use
 * such entries to show that a subscription expired or the device limit is reached): no address,
 * the all-zero user id, a local address, or port 0 or 1.
 */
export function isPlaceholderOutbound(outbound: JsonObject, address: string | undefined, port: number): boolean {
  if (!address) return true;
  if (userId(outbound) === ZERO_UUID) return true;
  if (address.length <= LONGEST_LOCAL && LOCAL_ADDRESSES.has(address.toLowerCase())) return true;
  return port === 0 || port === 1;
}
