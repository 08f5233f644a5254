import { isObject, type Json, type JsonObject } from "../xray/json";
import { decodeBase64Text } from "./base64";
import { proxyOutbound, type ParsedLink } from "./parsedLink";
import type { LinkParams } from "./params";
import { splitLink } from "./split";
import { streamSettingsFromParams } from "./stream";
import { safeUrlDecode } from "./urlDecode";
import { parseFlag, parsePort, textOf } from "./values";

function vmessOutbound(address: string, port: number, user: JsonObject, stream: JsonObject): JsonObject {
  return proxyOutbound("vmess", { vnext: [{ address, port, users: [user] }] }, stream);
}

/**
 * Security of the Base64-JSON form: `tls` or `reality` (any case); providers also write TLS as the
 * JSON value true or the text `true`. Anything else is no security.
 */
function jsonSecurity(value: Json | undefined): string {
  const tls = value === true ? "true" : (textOf(value) ?? "").toLowerCase();
  if (tls === "true") return "tls";
  return tls === "tls" || tls === "reality" ? tls : "none";
}

/** Stream parameters of the Base64-JSON form: `type` is the header type or the mode, by network. */
function jsonParams(doc: JsonObject): LinkParams {
  const field = (key: string): string | undefined => textOf(doc[key]);
  const network = (field("net") || "tcp").toLowerCase();
  const params: LinkParams = {
    network,
    security: jsonSecurity(doc["tls"]),
    sni: field("sni"),
    fp: field("fp"),
    alpn: field("alpn"),
    allowInsecure: parseFlag(doc["allowInsecure"]),
    pbk: field("pbk"),
    sid: field("sid"),
  };
  const type = field("type");
  if (network === "grpc") {
    params.serviceName = field("path");
    params.authority = field("host");
    params.mode = type;
  } else {
    params.host = field("host");
    params.path = field("path");
    if (network === "xhttp" || network === "splithttp") params.mode = type;
    else params.headerType = type;
  }
  return params;
}

function parseJsonForm(doc: JsonObject, fragment: string | undefined): ParsedLink | undefined {
  const address = (textOf(doc["add"]) ?? "").trim();
  const port = parsePort(doc["port"]);
  const id = textOf(doc["id"]) ?? "";
  if (!address || !port || !id) return undefined;
  const stream = streamSettingsFromParams(jsonParams(doc), address);
  if (!stream) return undefined;
  const alterId = Number.parseInt(textOf(doc["aid"]) ?? "", 10);
  const user = { id, alterId: Number.isFinite(alterId) ? alterId : 0, security: textOf(doc["scy"]) || "auto" };
  return {
    name: fragment || (textOf(doc["ps"]) ?? ""),
    protocol: "vmess",
    address,
    port,
    outbound: vmessOutbound(address, port, user, stream),
  };
}

/**
 * `vmess://BASE64(JSON)[#name]` (the fragment wins over `ps`), or the URL form
 * `vmess://id@host:port?query#name` when the text after the scheme is not Base64.
 */
export function parseVmess(text: string): ParsedLink | undefined {
  const body = text.trim().slice("vmess://".length);
  const hash = body.indexOf("#");
  const payload = hash >= 0 ? body.slice(0, hash) : body;
  const decoded = decodeBase64Text(payload);
  if (decoded !== undefined) {
    let doc: unknown;
    try {
      doc = JSON.parse(decoded);
    } catch {
      return undefined;
    }
    if (!isObject(doc)) return undefined;
    return parseJsonForm(doc, hash >= 0 ? safeUrlDecode(body.slice(hash + 1)) : undefined);
  }

  const parts = splitLink(text);
  if (!parts) return undefined;
  const id = safeUrlDecode(parts.userPart ?? "");
  const port = parsePort(parts.portText);
  if (!id || !parts.host || !port) return undefined;
  const stream = streamSettingsFromParams(parts.query, parts.host);
  if (!stream) return undefined;
  const user = { id, alterId: 0, security: parts.query.encryption || "auto" };
  return {
    name: parts.fragment,
    protocol: "vmess",
    address: parts.host,
    port,
    outbound: vmessOutbound(parts.host, port, user, stream),
  };
}
