import { parseShareLink } from "../sharelinks";
import { deepCopy, asObject, asString, type JsonObject } from "../xray/json";
import { singleLinkConfig } from "../xray/singleLink";
import { mainOutbound } from "../xray/tags";
import { outboundEndpoint } from "./endpoint";
import { serverIdentifier } from "./identifierHash";
import { flagFromName, guessCountry } from "./names";
import { isPlaceholderOutbound } from "./placeholder";

/** One server of a subscription, usable or a placeholder. */
export interface ServerRecord {
  /** 8 hex digits of the identifier hash, possibly followed by `-1`, `-2`, ... */
  id: string;
  /** Display name: the raw name without its leading flag (the raw name when nothing remains). */
  name: string;
  /** The name as delivered. */
  rawName: string;
  description?: string;
  countryCode?: string;
  flag?: string;
  /** Outbound protocol of the main outbound; `unknown` when there is none. */
  protocol: string;
  network?: string;
  security?: string;
  address?: string;
  port?: number;
  balanced: boolean;
  source: "xray-json" | "link";
  /** The complete Xray configuration of this server. */
  config: JsonObject;
  link?: string;
  placeholder: boolean;
}

function nonEmptyText(value: unknown): string | undefined {
  const text = asString(value);
  return text !== undefined && text.trim() !== "" ? text : undefined;
}

/** What a record is made of besides its names and id. */
interface RecordParts {
  description?: string | undefined;
  protocol: string;
  outbound: JsonObject | undefined;
  address: string | undefined;
  port: number | undefined;
  balanced: boolean;
  source: ServerRecord["source"];
  config: JsonObject;
  link?: string | undefined;
  placeholder: boolean;
}

/**
 * The ids of one list of servers: the second server with an id gets `-1`, the third `-2`, ...
 * A record is made with the id it keeps in its list, so that no record is copied to rename it.
 */
export class ServerIds {
  private readonly seen = new Map<string, number>();

  /** The id in this list of the next server whose own id is `id`. */
  take(id: string): string {
    const count = this.seen.get(id) ?? 0;
    this.seen.set(id, count + 1);
    return count === 0 ? id : `${id}-${count}`;
  }
}

/**
 * A record with its names, flag, country and id. Every record has every field, in one order, an
 * absent optional one as undefined (which JSON leaves out), so that all records share one shape:
 * thousands of them are made and kept per subscription.
 */
function makeRecord(ids: ServerIds | undefined, rawName: string, parts: RecordParts): ServerRecord {
  const { protocol, address, port } = parts;
  const { flag, countryCode, rest } = flagFromName(rawName);
  const stream = asObject(parts.outbound?.["streamSettings"]);
  const id = serverIdentifier(rawName, protocol, address, port);
  return {
    id: ids ? ids.take(id) : id,
    name: rest || rawName,
    rawName,
    countryCode: countryCode ?? guessCountry(rawName),
    flag,
    description: parts.description,
    protocol,
    network: asString(stream?.["network"]),
    security: asString(stream?.["security"]),
    address,
    port,
    balanced: parts.balanced,
    source: parts.source,
    config: parts.config,
    link: parts.link,
    placeholder: parts.placeholder,
  };
}

/**
 * A server from a complete Xray configuration of a subscription. `index` counts the records
 * accepted before this one and numbers unnamed servers ("Сервер 1", ...). With `ids`, its id is
 * the one it takes in that list.
 */
export function serverFromXrayJson(entry: JsonObject, index: number, ids?: ServerIds): ServerRecord {
  const meta = asObject(entry["meta"]);
  const rawName = nonEmptyText(entry["remarks"]) ?? nonEmptyText(meta?.["remarks"]) ?? `Сервер ${index + 1}`;
  const main = mainOutbound(entry);
  const endpoint = main ? outboundEndpoint(main) : { address: undefined, port: 0 };
  const balancers = asObject(entry["routing"])?.["balancers"];
  return makeRecord(ids, rawName, {
    description: asString(meta?.["serverDescription"]),
    protocol: asString(main?.["protocol"]) ?? "unknown",
    outbound: main,
    address: endpoint.address,
    port: endpoint.port > 0 ? endpoint.port : undefined,
    balanced: Array.isArray(balancers) && balancers.length > 0,
    source: "xray-json",
    config: deepCopy(entry),
    placeholder: main === undefined || isPlaceholderOutbound(main, endpoint.address, endpoint.port),
  });
}

/** A server from a share link (with `ids`, under its id in that list); undefined when the link does not parse. */
export function serverFromLink(link: string, ids?: ServerIds): ServerRecord | undefined {
  const parsed = parseShareLink(link);
  if (!parsed) return undefined;
  const { address, port, protocol, outbound } = parsed;
  const rawName = parsed.name || `${address}:${port}`;
  return makeRecord(ids, rawName, {
    protocol,
    outbound,
    address,
    port,
    balanced: false,
    source: "link",
    config: singleLinkConfig(outbound, true, rawName),
    link,
    placeholder: isPlaceholderOutbound(outbound, address, port),
  });
}
