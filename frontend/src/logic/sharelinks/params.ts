import type { LinkQuery } from "./query";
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

/** The first of two values that is present and not empty. */
export function firstOf(value: string | undefined, other: string | undefined): string | undefined {
  return value !== undefined && value !== "" ? value : other !== undefined && other !== "" ? other : undefined;
}

/** Link parameters from a query: `type` or `network`, `sni` or `peer`, `allowInsecure` or `insecure`. */
export function paramsFromQuery(query: Readonly<LinkQuery>): LinkParams {
  return {
    network: firstOf(query.type, query.network),
    security: query.security,
    sni: firstOf(query.sni, query.peer),
    fp: query.fp,
    alpn: query.alpn,
    allowInsecure: parseFlag(query.allowInsecure) || parseFlag(query.insecure),
    pbk: query.pbk,
    sid: query.sid,
    spx: query.spx,
    pqv: query.pqv,
    ech: query.ech,
    host: query.host,
    path: query.path,
    headerType: query.headerType,
    serviceName: query.serviceName,
    mode: query.mode,
    authority: query.authority,
    extra: query.extra,
    seed: query.seed,
  };
}
