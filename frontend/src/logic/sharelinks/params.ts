import { parseFlag } from "./values";

/** The options every scheme hands to the stream-settings builder. */
export interface LinkParams {
  network?: string | undefined;
  security?: string | undefined;
  sni?: string | undefined;
  fp?: string | undefined;
  alpn?: string | undefined;
  allowInsecure?: boolean | undefined;
  pbk?: string | undefined;
  sid?: string | undefined;
  spx?: string | undefined;
  pqv?: string | undefined;
  ech?: string | undefined;
  host?: string | undefined;
  path?: string | undefined;
  headerType?: string | undefined;
  serviceName?: string | undefined;
  mode?: string | undefined;
  authority?: string | undefined;
  extra?: string | undefined;
  seed?: string | undefined;
}

/** The value of `key` when it is not empty, else the value of `other` when that is not empty. */
export function firstOf(query: ReadonlyMap<string, string>, key: string, other: string): string | undefined {
  const value = query.get(key);
  if (value !== undefined && value !== "") return value;
  const second = query.get(other);
  return second !== undefined && second !== "" ? second : undefined;
}

/** Link parameters from a query: `type` or `network`, `sni` or `peer`, `allowInsecure` or `insecure`. */
export function paramsFromQuery(query: ReadonlyMap<string, string>): LinkParams {
  return {
    network: firstOf(query, "type", "network"),
    security: query.get("security"),
    sni: firstOf(query, "sni", "peer"),
    fp: query.get("fp"),
    alpn: query.get("alpn"),
    allowInsecure: parseFlag(query.get("allowInsecure")) || parseFlag(query.get("insecure")),
    pbk: query.get("pbk"),
    sid: query.get("sid"),
    spx: query.get("spx"),
    pqv: query.get("pqv"),
    ech: query.get("ech"),
    host: query.get("host"),
    path: query.get("path"),
    headerType: query.get("headerType"),
    serviceName: query.get("serviceName"),
    mode: query.get("mode"),
    authority: query.get("authority"),
    extra: query.get("extra"),
    seed: query.get("seed"),
  };
}
