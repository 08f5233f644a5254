import { ServerIds, serverFromLink, serverFromXrayJson, type ServerRecord } from "../servers";
import { decodeBase64Text } from "../sharelinks";
import { isObject, nestsDeeperThan } from "../xray/json";

// A subscription body in its forms: Xray JSON, Base64 of link lines, plain link lines, or an
// HTML page where a subscription was expected.

export type BodyFormat = "xray-json" | "base64" | "plain" | "html" | "unknown";

export interface DecodedBody {
  servers: ServerRecord[];
  skipped: string[];
  format: BodyFormat;
}

const SKIP_LENGTH = 120;

function cut(text: string): string {
  return text.length > SKIP_LENGTH ? `${text.slice(0, SKIP_LENGTH)}…` : text;
}

function fromJson(value: unknown): DecodedBody {
  const entries = Array.isArray(value) ? value : [value];
  const servers: ServerRecord[] = [];
  const skipped: string[] = [];
  const ids = new ServerIds();
  for (const entry of entries) {
    if (isObject(entry) && Array.isArray(entry.outbounds)) {
      servers.push(serverFromXrayJson(entry, servers.length, ids));
      continue;
    }
    // A text that is no share link gives no server.
    const server = typeof entry === "string" ? serverFromLink(entry.trim(), ids) : undefined;
    if (server) servers.push(server);
    else skipped.push((JSON.stringify(entry) ?? String(entry)).slice(0, SKIP_LENGTH));
  }
  return { servers, skipped, format: "xray-json" };
}

function fromLines(text: string): { servers: ServerRecord[]; skipped: string[] } {
  const servers: ServerRecord[] = [];
  const skipped: string[] = [];
  const ids = new ServerIds();
  // Lines end at `\n`; a `\r` before it goes with the trimming of the line.
  for (let from = 0; from <= text.length;) {
    const end = text.indexOf("\n", from);
    const to = end < 0 ? text.length : end;
    const line = text.slice(from, to).trim();
    from = to + 1;
    if (!line || line.startsWith("#") || line.startsWith("//")) continue;
    // A line that is no share link gives no server either.
    const server = serverFromLink(line, ids);
    if (server) servers.push(server);
    else skipped.push(cut(line));
  }
  return { servers, skipped };
}

function parseJson(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

export function decodeSubscriptionBody(body: string): DecodedBody {
  const text = body.replace(/^\uFEFF/, "").trim();
  if (!text) return { servers: [], skipped: [], format: "unknown" };
  if (text.startsWith("<")) return { servers: [], skipped: [], format: "html" };
  if (text.startsWith("[") || text.startsWith("{")) {
    // Nested too deeply for the JSON functions to copy or print: not a subscription.
    if (nestsDeeperThan(text)) return { servers: [], skipped: [], format: "unknown" };
    const parsed = parseJson(text);
    if (parsed.ok) return fromJson(parsed.value);
  }
  if (!text.includes("://")) {
    const decoded = decodeBase64Text(text);
    if (decoded?.includes("://")) return { ...fromLines(decoded), format: "base64" };
  }
  const lines = fromLines(text);
  return { ...lines, format: lines.servers.length > 0 ? "plain" : "unknown" };
}
