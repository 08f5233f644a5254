import { adaptRouting } from "./adaptRouting";
import { defaultDns, defaultSniffing, type RoutingHosts } from "./constants";
import { applyGlobalRouting } from "./globalRouting";
import { asArray, asObject, deepCopy, ensureArray, ensureObject, isObject, objectsOf, type Json, type JsonObject } from "./json";
import { fail, ok, type Result } from "./result";
import { inboundTags, rewriteInboundTags } from "./rewrite";
import { checkRunOptions, type RunOptions } from "./runOptions";
import { tunInbound } from "./tun";
import { directOutboundTag, uniqueTag } from "./tags";

/** The part of a server record the builders read. */
export interface ConfigSource {
  readonly config: JsonObject;
}

/**
 * The server's configuration, copied, without its display fields and without the sections this
 * client never lets a provider set: `api` would open the core's unauthenticated control service,
 * and `metrics` is ours to place.
 */
export function serverConfigCopy(server: ConfigSource): JsonObject {
  const config = deepCopy(server.config);
  delete config["remarks"];
  delete config["meta"];
  dropApi(config);
  delete config["metrics"];
  return config;
}

/**
 * Removes the API section and the rules that route to its handler. Those rules usually name the
 * API's own inbound, which the inbound-tag rewrite would otherwise turn into ours, sending all
 * traffic to a handler that no longer exists.
 */
function dropApi(config: JsonObject): void {
  const apiTag = asObject(config["api"])?.["tag"];
  delete config["api"];
  const routing = asObject(config["routing"]);
  const rules = asArray(routing?.["rules"]);
  if (typeof apiTag !== "string" || !routing || !rules) return;
  routing["rules"] = rules.filter((rule) => !(isObject(rule) && rule["outboundTag"] === apiTag));
}

/** Sniffing of the first own inbound that has it, else the default. */
function ownSniffing(config: JsonObject): JsonObject {
  const sniffing = objectsOf(config["inbounds"]).find((inbound) => isObject(inbound["sniffing"]))?.["sniffing"];
  return isObject(sniffing) ? deepCopy(sniffing) : defaultSniffing();
}

/** TUN: DNS queries from the adapter go to a `dns` outbound; a resolver is set when the server has none. */
function addTunDns(config: JsonObject, rules: Json[]): void {
  const outbounds = ensureArray(config, "outbounds");
  const existing = objectsOf(outbounds).find((o) => o["tag"] === "dns-out" && o["protocol"] === "dns");
  const tag = existing ? "dns-out" : uniqueTag(config, "dns-out");
  rules.unshift({ type: "field", inboundTag: ["tun"], port: "53", outboundTag: tag });
  if (!existing) outbounds.push({ tag, protocol: "dns" });
  if (config["dns"] === undefined) config["dns"] = defaultDns();
}

function enableMetrics(config: JsonObject, listen: string): void {
  config["stats"] = {};
  const system = ensureObject(ensureObject(config, "policy"), "system");
  system["statsOutboundUplink"] = true;
  system["statsOutboundDownlink"] = true;
  config["metrics"] = { tag: "metrics", listen };
}

/**
 * The configuration of a real connection (mode `proxy` or `tun`), for `core_start` as JSON text.
 * Fails with "No VPN target for app routing", "Choose applications first", or on invalid settings.
 */
export function buildRunConfig(server: ConfigSource, options: RunOptions, hosts: RoutingHosts): Result<JsonObject> {
  const checked = checkRunOptions(options);
  if (!checked.ok) return checked;
  const config = serverConfigCopy(server);
  const ownTags = inboundTags(config);
  const sniffing = ownSniffing(config);

  const listen = options.allowLan ? "0.0.0.0" : "127.0.0.1";
  const inbounds: Json[] = [
    { tag: "socks", listen, port: options.socksPort, protocol: "socks", settings: { udp: true, auth: "noauth" }, sniffing },
    { tag: "http", listen, port: options.httpPort, protocol: "http", settings: {}, sniffing: deepCopy(sniffing) },
  ];

  rewriteInboundTags(config, ownTags);
  if (options.routing === "global") applyGlobalRouting(config);

  const tun = options.mode === "tun" ? options.tun : undefined;
  const appRoutes = tun?.platform === "windows" ? options.appRoutes : undefined;
  const adapted = adaptRouting(config, tun !== undefined, appRoutes, hosts);
  if (!adapted.ok) return fail(adapted.error);

  const rules = ensureArray(ensureObject(config, "routing"), "rules");
  ensureArray(config, "outbounds");

  if (tun) {
    inbounds.push(tunInbound(tun, deepCopy(sniffing)));
    addTunDns(config, rules);
  }

  const { directPort } = options;
  if (directPort !== undefined && directPort !== options.socksPort && directPort !== options.httpPort) {
    inbounds.push({
      tag: "direct-in",
      listen: "127.0.0.1",
      port: directPort,
      protocol: "socks",
      settings: { udp: false, auth: "noauth" },
    });
    rules.unshift({ type: "field", inboundTag: ["direct-in"], outboundTag: directOutboundTag(config) });
  }

  config["inbounds"] = inbounds;
  const level = options.logLevel ?? "warning";
  config["log"] = { loglevel: level, access: level === "debug" ? "" : "none" };
  if (options.metricsListen !== undefined) enableMetrics(config, options.metricsListen);
  return ok(config);
}

/**
 * The configuration of a latency probe of one server, for `probe_config`: one SOCKS inbound on
 * loopback, routing adapted without TUN or application routes, no logs, statistics or API.
 */
export function buildProbeConfig(server: ConfigSource, port: number, hosts: RoutingHosts): JsonObject {
  const config = serverConfigCopy(server);
  rewriteInboundTags(config, inboundTags(config));
  adaptRouting(config, false, undefined, hosts);
  config["inbounds"] = [
    {
      tag: "socks",
      listen: "127.0.0.1",
      port,
      protocol: "socks",
      settings: { udp: false, auth: "noauth" },
      sniffing: { enabled: true, destOverride: ["http", "tls"], routeOnly: true },
    },
  ];
  config["log"] = { loglevel: "none", access: "none" };
  delete config["stats"];
  return config;
}
