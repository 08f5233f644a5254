/**
 * Plain JSON values and the small guards the configuration code reads them with.
 * Everything that comes from a subscription is typed as `Json` and inspected through these.
 */
export type Json = null | boolean | number | string | Json[] | JsonObject;
export interface JsonObject {
  [key: string]: Json;
}

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function asObject(value: unknown): JsonObject | undefined {
  return isObject(value) ? value : undefined;
}

export function asArray(value: unknown): Json[] | undefined {
  return Array.isArray(value) ? (value as Json[]) : undefined;
}

export function asString(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** The list's object members, skipping anything else. */
export function objectsOf(value: unknown): JsonObject[] {
  return (asArray(value) ?? []).filter(isObject);
}

/** The list's first object member (what `objectsOf(value)[0]` is, without building the list). */
export function firstObjectOf(value: unknown): JsonObject | undefined {
  if (!Array.isArray(value)) return undefined;
  for (const item of value) if (isObject(item)) return item;
  return undefined;
}

/** The list's text members, skipping anything else. */
export function stringsOf(value: unknown): string[] {
  return (asArray(value) ?? []).filter((item): item is string => typeof item === "string");
}

/**
 * The deepest nesting of lists and objects accepted in JSON from outside, as the native side
 * accepts it. The JSON functions of the browser recurse, so a body of a few kilobytes nested
 * some thousands of levels deep makes them throw; no real configuration comes near the bound.
 */
export const MAX_JSON_DEPTH = 256;

/** Whether a JSON text nests lists and objects deeper than `limit`, read without parsing it. */
export function nestsDeeperThan(text: string, limit = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c)
        i++; // a backslash: the next character is escaped
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) return true;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return false;
}

/** A deep copy made the way the core will see it: serialised and parsed again. */
export function deepCopy<T extends Json>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** Gets `parent[key]` as an object, creating an empty one when it is missing or not an object. */
export function ensureObject(parent: JsonObject, key: string): JsonObject {
  const existing = parent[key];
  if (isObject(existing)) return existing;
  const created: JsonObject = {};
  parent[key] = created;
  return created;
}

/** Gets `parent[key]` as a list, creating an empty one when it is missing or not a list. */
export function ensureArray(parent: JsonObject, key: string): Json[] {
  const existing = parent[key];
  if (Array.isArray(existing)) return existing;
  const created: Json[] = [];
  parent[key] = created;
  return created;
}

/**
 * An object without the keys whose value is absent, the empty text or an empty list.
 * Used for every optional-field object a share link produces.
 */
export function compact(fields: Record<string, Json | undefined>): JsonObject {
  const out: JsonObject = {};
  for (const key in fields) {
    const value = fields[key];
    if (value === undefined || value === null || value === "") continue;
    if (Array.isArray(value) && value.length === 0) continue;
    out[key] = value;
  }
  return out;
}
