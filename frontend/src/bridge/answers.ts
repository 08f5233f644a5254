import type { CommandError, DeviceInfo, SubscriptionResponse } from "./types";

// How the page reads the native answers. Failure values come in several forms (a text, a
// {code, message} record, null, or the framework's own text), so they are typed unknown and read here.

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// Any rejection as a record with a code; one without a code counts as "unknown".
// A failure of the page's own, in the {code, message} form the native commands reject with.
export class CommandFailure extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "CommandFailure";
  }
}

export function toCommandError(reason: unknown): CommandError {
  if (isRecord(reason) && typeof reason.code === "string") {
    return { code: reason.code, message: typeof reason.message === "string" ? reason.message : "" };
  }
  if (typeof reason === "string") return { code: "unknown", message: reason };
  if (reason instanceof Error) return { code: "unknown", message: reason.message };
  return { code: "unknown", message: reason == null ? "" : String(reason) };
}

// telegram_start fails with the plain text "storage" when the protected key cannot be read.
export function isStorageRejection(reason: unknown): boolean {
  return reason === "storage";
}

export function isOkStatus(response: Pick<SubscriptionResponse, "status">): boolean {
  return Number.isInteger(response.status) && response.status >= 200 && response.status <= 299;
}

// A header by name in any case; a list gives its first item; absent gives undefined.
export function headerValue(headers: SubscriptionResponse["headers"] | undefined, name: string): string | undefined {
  if (!headers) return undefined;
  const wanted = name.toLowerCase();
  for (const key of Object.keys(headers)) {
    if (key.toLowerCase() !== wanted) continue;
    const value: unknown = headers[key];
    if (typeof value === "string") return value;
    if (Array.isArray(value)) {
      const first: unknown = value[0];
      return typeof first === "string" ? first : undefined;
    }
    return undefined;
  }
  return undefined;
}

export function isWindowsDevice(info: Pick<DeviceInfo, "os"> | null | undefined): boolean {
  return info?.os === "Windows";
}

// Download progress from an "updater-progress" payload: 0..1, or null when the total is unknown.
export function updaterProgress(payload: unknown): number | null {
  if (!isRecord(payload)) return null;
  const { downloaded, total } = payload;
  if (typeof total !== "number" || !Number.isFinite(total) || total <= 0) return null;
  const done = typeof downloaded === "number" && Number.isFinite(downloaded) && downloaded > 0 ? downloaded : 0;
  return Math.min(done / total, 1);
}

export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === "string") : [];
}

// Latencies: whole milliseconds, or null when there is no figure.
export function latency(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}
