/**
 * Port from a number or a text. A text is cut at the first `,` or `-` (port lists and ranges) and
 * must then be all digits. Valid ports are 1..65535; anything else gives 0.
 */
export function parsePort(value: unknown): number {
  let port: number;
  if (typeof value === "number") {
    port = value;
  } else if (typeof value === "string") {
    const first = value.split(/[,-]/, 1)[0]?.trim() ?? "";
    if (!/^\d{1,5}$/.test(first)) return 0;
    port = Number(first);
  } else {
    return 0;
  }
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : 0;
}

/** True for `1` or `true` in any case (and for the JSON values true and 1). */
export function parseFlag(value: unknown): boolean {
  if (value === true || value === 1) return true;
  if (typeof value !== "string") return false;
  const text = value.trim().toLowerCase();
  return text === "1" || text === "true";
}

/** A comma-separated text as a list of trimmed, non-empty items. */
export function parseList(value: string | undefined): string[] {
  if (value === undefined) return [];
  return value
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item !== "");
}

/** A JSON scalar as text: texts as they are, numbers written out, anything else absent. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** An IP literal for the purpose of choosing a TLS server name: digits and dots, or anything with `:`. */
export function isIpLiteral(host: string): boolean {
  return /^[\d.]+$/.test(host) || host.includes(":");
}
