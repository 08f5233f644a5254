import { isDigit } from "./charCodes";
import { isDottedDigits } from "./host";

/**
 * Port from a number or a text. A text is cut at the first `,` or `-` (port lists and ranges) and
 * must then be all digits. Valid ports are 1..65535; anything else gives 0.
 */
export function parsePort(value: unknown): number {
  let port: number;
  if (typeof value === "number") {
    port = value;
  } else if (typeof value === "string") {
    port = portOfText(value);
  } else {
    return 0;
  }
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : 0;
}

/** The digits before the first `,` or `-`, white space around them allowed; 0 when there are none or more than 5. */
function portOfText(text: string): number {
  let end = 0;
  while (end < text.length && text.charCodeAt(end) !== 0x2c && text.charCodeAt(end) !== 0x2d) end += 1;
  const first = text.slice(0, end).trim();
  if (first.length < 1 || first.length > 5) return 0;
  let port = 0;
  for (let i = 0; i < first.length; i += 1) {
    const code = first.charCodeAt(i);
    if (!isDigit(code)) return 0;
    port = port * 10 + code - 0x30;
  }
  return port;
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
  // `split` makes a list of exactly its length (a list grown by `push` keeps room for 17), and
  // records keep these lists; the kept items are moved to its front.
  const items = value.split(",");
  let kept = 0;
  for (const item of items) {
    const trimmed = item.trim();
    if (trimmed !== "") items[kept++] = trimmed;
  }
  if (kept < items.length) items.length = kept;
  return items;
}

/** A JSON scalar as text: texts as they are, numbers written out, anything else absent. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** An IP literal for the purpose of choosing a TLS server name: digits and dots, or anything with `:`. */
export function isIpLiteral(host: string): boolean {
  return isDottedDigits(host) || host.includes(":");
}
