/** Executable names and paths accepted for per-application routing. */

export type AppRoutesMode = "all" | "include" | "exclude";
export interface AppRoutes {
  mode: AppRoutesMode;
  apps: string[];
}

export const MAX_APP_ROUTES = 128;
const APP_MODES: ReadonlySet<unknown> = new Set(["all", "include", "exclude"]);
const FORBIDDEN_CHARS = '<>|?*"';

/** A control character (U+0000 to U+001F) or a character Windows forbids in file names. */
function hasForbiddenChar(text: string): boolean {
  for (const ch of text) {
    if (ch.charCodeAt(0) < 0x20 || FORBIDDEN_CHARS.includes(ch)) return true;
  }
  return false;
}

function isSaneComponent(component: string): boolean {
  return component !== "" && !component.includes(":") && !component.endsWith(".") && !component.endsWith(" ");
}

/**
 * The normal form of an executable name (`app.exe`, matched in every folder) or a drive path
 * (`C:/Games/app.exe`, forward slashes), or undefined when the text is neither.
 */
export function isValidAppPath(value: unknown): string | undefined {
  if (typeof value !== "string" || value.length > 2048 || hasForbiddenChar(value)) return undefined;
  const text = value.trim().replace(/\\/g, "/");
  const last = text.slice(text.lastIndexOf("/") + 1);
  if (!/^.+\.exe$/i.test(last) || last.length > 255) return undefined;
  if (!text.includes("/")) return text.includes(":") ? undefined : text;
  if (!/^[A-Za-z]:\//.test(text)) return undefined;
  return text.slice(3).split("/").every(isSaneComponent) ? text : undefined;
}

/** Whether a value is a valid `appRoutes` object: a known mode and at most 128 distinct apps in normal form. */
export function isValidAppRoutes(value: unknown): value is AppRoutes {
  if (typeof value !== "object" || value === null) return false;
  const { mode, apps } = value as { mode?: unknown; apps?: unknown };
  if (!APP_MODES.has(mode) || !Array.isArray(apps) || apps.length > MAX_APP_ROUTES) return false;
  return apps.every((app) => isValidAppPath(app) === app) && new Set(apps).size === apps.length;
}
