// The message format shared with the native bridge (src/framework/bridge.h):
//   page -> native  {"id": <uint>, "cmd": "<name>", "args": {...}}
//   native -> page  {"id": <uint>, "ok": true|false, "value": <json>}   reply to one call
//                   {"event": "<name>", "payload": <json>}               event

export type JsonArgs = Record<string, unknown>;

export type Incoming = { kind: "reply"; id: number; ok: boolean; value: unknown } | { kind: "event"; event: string; payload: unknown };

export function encodeCall(id: number, cmd: string, args: JsonArgs | undefined): string {
  return JSON.stringify({ id, cmd, args: args ?? {} });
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
