// The message format shared with the native bridge (src/framework/bridge.h):
//   page -> native  {"id": <uint>, "cmd": "<name>", "args": {...}}
//   native -> page  {"id": <uint>, "ok": true|false, "value": <json>}   reply to one call
//                   {"event": "<name>", "payload": <json>}               event

export type JsonArgs = Record<string, unknown>;

export type Incoming = { kind: "reply"; id: number; ok: boolean; value: unknown } | { kind: "event"; event: string; payload: unknown };

// JSON.stringify writes a lone UTF-16 surrogate (half a character, such as a subscription's
// "\ud83d" escape read back by JSON.parse) as a \uXXXX escape, and it writes no other surrogate that
// way. The native side holds text as UTF-8, where half a character cannot be, and refuses the whole
// message; so each such escape becomes U+FFFD, as a UTF-8 decoder makes of a broken character. An
// escape counts only after an odd run of backslashes: an even run is escaped backslashes.
const SURROGATE_ESCAPE = /\\+ud[89a-f][0-9a-f]{2}/g;

function withoutLoneSurrogates(text: string): string {
  if (!text.includes("\\ud")) return text;
  return text.replace(SURROGATE_ESCAPE, (escape) => {
    const slashes = escape.length - 5;
    return slashes % 2 === 1 ? escape.slice(0, slashes) + "ufffd" : escape;
  });
}

export function encodeCall(id: number, cmd: string, args: JsonArgs | undefined): string {
  return withoutLoneSurrogates(JSON.stringify({ id, cmd, args: args ?? {} }));
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// Anything that is not one of the two native forms gives null and is dropped by the caller.
export function decodeIncoming(text: string): Incoming | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  const { id, ok, event } = parsed;
  if (typeof id === "number" && Number.isSafeInteger(id) && id >= 0 && typeof ok === "boolean") {
    return { kind: "reply", id, ok, value: parsed.value ?? null };
  }
  if (typeof event === "string") {
    return { kind: "event", event, payload: parsed.payload ?? null };
  }
  return null;
}
