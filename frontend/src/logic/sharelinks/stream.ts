import { compact, isObject, nestsDeeperThan, type Json, type JsonObject } from "../xray/json";
import { isXhttpMode, transportOf } from "./coreValues";
import type { LinkParams } from "./params";
import { isIpLiteral, parseList } from "./values";

/**
 * The empty settings of a plain TCP or mKCP transport, shared by every such link's configuration
 * (thousands are kept per subscription) and frozen, like the fixed sections of `singleLinkConfig`.
 */
const NO_SETTINGS: JsonObject = Object.freeze({});

/** Whether a code unit is white space between JSON tokens. */
function isJsonSpace(code: number): boolean {
  return code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;
}

/** Whether the text, white space aside, starts with `{` and ends with `}`, as a JSON object does. */
function looksLikeJsonObject(text: string): boolean {
  let first = 0;
  let last = text.length - 1;
  while (first < last && isJsonSpace(text.charCodeAt(first))) first += 1;
  while (last > first && isJsonSpace(text.charCodeAt(last))) last -= 1;
  return first < last && text.charCodeAt(first) === 0x7b && text.charCodeAt(last) === 0x7d;
}

function parseJsonObject(text: string | undefined): JsonObject | undefined {
  // Checked first so that the usual broken value costs no thrown exception. A value nested too
  // deeply for the JSON functions to copy or print would break every save of the state.
  if (text === undefined || !looksLikeJsonObject(text) || nestsDeeperThan(text)) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

/** What a transport hands on to the security part: the host that stands in for a missing SNI. */
interface Transport {
  candidate: string | undefined;
}

/** Transport part of the stream settings; undefined when the link asks for a mode the core lacks. */
function addTransport(stream: JsonObject, network: string, p: LinkParams): Transport | undefined {
  switch (network) {
    case "tcp": {
      if (p.headerType === "http") {
        const hosts = parseList(p.host);
        const paths = parseList(p.path);
        const request = compact({
          version: "1.1",
          method: "GET",
          path: paths.length > 0 ? paths : ["/"],
          headers: compact({ Host: hosts }),
        });
        stream["tcpSettings"] = { header: { type: "http", request } };
        return { candidate: hosts[0] };
      }
      stream["tcpSettings"] = NO_SETTINGS;
      return { candidate: p.host };
    }
    case "ws":
    case "httpupgrade":
      stream[`${network}Settings`] = compact({ path: p.path || "/", host: p.host });
      return { candidate: p.host };
    case "xhttp": {
      const mode = p.mode || "auto";
      if (!isXhttpMode(mode)) return undefined;
      const settings = compact({ path: p.path || "/", host: p.host, mode });
      const extra = parseJsonObject(p.extra);
      if (extra) settings["extra"] = extra;
      stream["xhttpSettings"] = settings;
      return { candidate: p.host };
    }
    case "grpc":
      stream["grpcSettings"] = compact({
        serviceName: p.serviceName,
        authority: p.authority,
        multiMode: p.mode === "multi" ? true : undefined,
      });
      return { candidate: p.authority };
    case "kcp": {
      stream["kcpSettings"] = NO_SETTINGS;
      const udp: Json[] = [p.seed ? { type: "mkcp-legacy", settings: { value: p.seed } } : { type: "mkcp-legacy" }];
      if (p.headerType && p.headerType !== "none") {
        const header = p.headerType === "wechat-video" ? "wechat" : p.headerType;
        udp.push({ type: "mkcp-legacy", settings: { header } });
      }
      stream["finalmask"] = { udp };
      return { candidate: undefined };
    }
    default:
      return undefined;
  }
}

/** TLS server name: `sni`, else the transport's host when it is a single name, else a non-IP link host. */
export function serverNameFor(sni: string | undefined, candidate: string | undefined, host: string): string | undefined {
  if (sni) return sni;
  if (candidate && !candidate.includes(",")) return candidate;
  return host && !isIpLiteral(host) ? host : undefined;
}

/**
 * Xray `streamSettings` for a link's parameters; `host` is the link's server address, and
 * `defaultSecurity` the security of a link that names none. Undefined
 * when the core could not run them: a transport or XHTTP mode it does not have, or REALITY
 * without the server's public key.
 */
export function streamSettingsFromParams(p: LinkParams, host: string, defaultSecurity = "none"): JsonObject | undefined {
  const network = transportOf(p.network);
  if (network === undefined) return undefined;
  // Built from `{}`, which has room for four fields in the object itself (`{ network }` has one).
  const stream: JsonObject = {};
  stream["network"] = network;
  const transport = addTransport(stream, network, p);
  if (transport === undefined) return undefined;

  const security = (p.security ?? "").toLowerCase() || defaultSecurity;
  if (security === "reality" && !p.pbk) return undefined;
  const serverName = serverNameFor(p.sni, transport.candidate, host);
  if (security === "tls") {
    stream["tlsSettings"] = compact({
      serverName,
      fingerprint: p.fp,
      alpn: parseList(p.alpn),
      allowInsecure: p.allowInsecure ? true : undefined,
      echConfigList: p.ech,
    });
  } else if (security === "reality") {
    stream["realitySettings"] = compact({
      serverName,
      fingerprint: p.fp || "chrome",
      publicKey: p.pbk,
      shortId: p.sid,
      spiderX: p.spx,
      mldsa65Verify: p.pqv,
    });
  }
  stream["security"] = security;
  return stream;
}
