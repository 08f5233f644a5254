import { isValidAppRoutes, type AppRoutes } from "./appPaths";
import { OWN_PROCESS, probeMatchers, videoMatchers, type RoutingHosts } from "./constants";
import { asArray, asObject, deepCopy, ensureArray, ensureObject, isObject, objectsOf, stringsOf, type JsonObject } from "./json";
import { fail, ok, type Result } from "./result";
import { directOutboundTag, freedomTags, isProxyOutbound, mainOutbound, uniqueTag } from "./tags";

export const NO_VPN_TARGET = "No VPN target for app routing";
export const CHOOSE_APPS_FIRST = "Choose applications first";

/** Where traffic that must use the VPN goes: the catch-all balancer, else the main outbound. */
type VpnTarget = { balancerTag: string } | { outboundTag: string };

const MATCHER_KEYS = ["domain", "ip", "port", "sourcePort", "sourceIP", "source", "localIP", "localPort", "protocol", "user", "attrs"];

/** A rule condition counts when it is present and not an empty text or list. */
function has(rule: JsonObject, key: string): boolean {
  const value = rule[key];
  if (value === undefined || value === null || value === "") return false;
  return !(Array.isArray(value) && value.length === 0);
}

/** `inboundTag` absent, empty, or containing `tag`. */
function inboundAllows(rule: JsonObject, tag: string): boolean {
  const tags = rule["inboundTag"];
  if (tags === undefined || tags === null) return true;
  const list = stringsOf(Array.isArray(tags) ? tags : [tags]);
  return list.length === 0 || list.includes(tag);
}

function networkList(rule: JsonObject): string[] | undefined {
  const network = rule["network"];
  if (typeof network !== "string") return undefined;
  return network.split(",").map((item) => item.trim());
}

/** Balancers falling back to a freedom outbound fall back to a matching proxy (or the main one) instead. */
function redirectBalancerFallbacks(config: JsonObject, balancers: JsonObject[], mainTag: string): void {
  const freedom = freedomTags(config);
  const outbounds = objectsOf(config["outbounds"]);
  for (const balancer of balancers) {
    const fallback = balancer["fallbackTag"];
    if (typeof fallback !== "string" || !freedom.has(fallback)) continue;
    const selectors = stringsOf(balancer["selector"]);
    const match = outbounds.find((outbound) => {
      const tag = outbound["tag"];
      return typeof tag === "string" && tag !== "" && isProxyOutbound(outbound) && selectors.some((s) => tag.startsWith(s));
    });
    balancer["fallbackTag"] = typeof match?.["tag"] === "string" ? match["tag"] : mainTag;
  }
}

/** Burst-observatory pings of the first probe host go over HTTPS, which needs more than 3 s. */
function securePingConfig(config: JsonObject, hosts: RoutingHosts): void {
  const ping = asObject(asObject(config["burstObservatory"])?.["pingConfig"]);
  if (!ping) return;
  const plain = `http://${hosts.probeHosts[0]}/generate_204`;
  for (const key of ["destination", "connectivity"]) {
    if (ping[key] === plain) ping[key] = `https://${hosts.probeHosts[0]}/generate_204`;
  }
  if (ping["timeout"] === "3s") ping["timeout"] = "6s";
}

function catchAllBalancer(rules: JsonObject[], usesBalancer: (rule: JsonObject) => boolean): string | undefined {
  const rule = rules.find((r) => {
    if (!usesBalancer(r) || MATCHER_KEYS.some((key) => has(r, key))) return false;
    const network = networkList(r);
    return (network === undefined || network.includes("tcp")) && inboundAllows(r, "socks");
  });
  return rule?.["balancerTag"] as string | undefined;
}

function videoBalancer(rules: JsonObject[], usesBalancer: (rule: JsonObject) => boolean, hosts: RoutingHosts): string | undefined {
  const matchers = videoMatchers(hosts);
  const rule = rules.find((r) => usesBalancer(r) && stringsOf(r["domain"]).some((d) => matchers.includes(d)));
  return rule?.["balancerTag"] as string | undefined;
}

function pinnedProbeRules(tunMode: boolean, target: VpnTarget, video: string | undefined, catchAll: string | undefined, hosts: RoutingHosts): JsonObject[] {
  const inboundTag = tunMode ? ["socks", "tun"] : ["socks"];
  const [first, second] = probeMatchers(hosts);
  if (video !== undefined && video !== catchAll) {
    return [
      { type: "field", inboundTag, domain: [first], balancerTag: video },
      { type: "field", inboundTag: [...inboundTag], domain: [second], ...target },
    ];
  }
  return [{ type: "field", inboundTag, domain: probeMatchers(hosts), ...target }];
}

/** A balancer rule with a specific matcher that applies to TUN traffic, copied for the listed apps. */
function appBalancerCopies(rules: JsonObject[], usesBalancer: (rule: JsonObject) => boolean, apps: string[]): JsonObject[] {
  return rules
    .filter(
      (r) =>
        usesBalancer(r) &&
        r["process"] === undefined &&
        inboundAllows(r, "tun") &&
        (["domain", "ip", "port", "protocol"].some((key) => has(r, key)) || r["network"] === "udp"),
    )
    .map((r) => ({ ...deepCopy(r), inboundTag: ["tun"], process: [...apps] }));
}

/**
 * Makes a server's routing safe for this client: the main outbound first and tagged, balancers
 * never falling back to a direct exit, the engine's probe hosts pinned to the VPN, and (in TUN
 * mode on Windows) per-application rules. Changes `config`.
 */
export function adaptRouting(config: JsonObject, tunMode: boolean, appRoutes: AppRoutes | undefined, hosts: RoutingHosts): Result<void> {
  const appRouting = appRoutes !== undefined && appRoutes.mode !== "all";
  const main = mainOutbound(config);
  if (!main) return appRouting ? fail(NO_VPN_TARGET) : ok(undefined);

  if (typeof main["tag"] !== "string" || main["tag"] === "") main["tag"] = uniqueTag(config, "zelvik-proxy");
  const mainTag = main["tag"] as string;
  const outbounds = ensureArray(config, "outbounds");
  outbounds.splice(outbounds.indexOf(main), 1);
  outbounds.unshift(main);

  const routing = ensureObject(config, "routing");
  const rules = ensureArray(routing, "rules");
  const balancers = objectsOf(asArray(routing["balancers"]));
  redirectBalancerFallbacks(config, balancers, mainTag);
  securePingConfig(config, hosts);

  const balancerTags = new Set(balancers.flatMap((b) => stringsOf([b["tag"]])));
  const usesBalancer = (rule: JsonObject): boolean => typeof rule["balancerTag"] === "string" && balancerTags.has(rule["balancerTag"]);
  const ruleObjects = rules.filter(isObject);
  const catchAll = catchAllBalancer(ruleObjects, usesBalancer);
  const target: VpnTarget = catchAll !== undefined ? { balancerTag: catchAll } : { outboundTag: mainTag };
  const video = videoBalancer(ruleObjects, usesBalancer, hosts);
  rules.unshift(...pinnedProbeRules(tunMode, target, video, catchAll, hosts));

  if (!appRoutes || appRoutes.mode === "all") return ok(undefined);
  if (!isValidAppRoutes(appRoutes) || appRoutes.apps.length === 0) return fail(CHOOSE_APPS_FIRST);

  const apps = appRoutes.apps;
  const directRule = { type: "field", inboundTag: ["tun"], outboundTag: directOutboundTag(config) };
  if (appRoutes.mode === "exclude") {
    rules.unshift({ ...directRule, process: [...apps] });
    return ok(undefined);
  }
  rules.unshift(
    ...appBalancerCopies(rules.filter(isObject), usesBalancer, apps),
    { type: "field", inboundTag: ["tun"], process: [...apps], ...target },
    { type: "field", inboundTag: ["tun"], process: [OWN_PROCESS], domain: probeMatchers(hosts), ...target },
    directRule,
  );
  return ok(undefined);
}
