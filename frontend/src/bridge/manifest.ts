import manifest from "./manifest.json" with { type: "json" };

// The one list of native commands, their argument keys and the events, shared with the native
// side (its command table is checked against the same file).
export type CommandName = keyof typeof manifest.commands;
export type EventName = (typeof manifest.events)[number];

export const COMMAND_NAMES = Object.keys(manifest.commands) as CommandName[];
export const EVENT_NAMES: readonly string[] = manifest.events;

export function isCommandName(name: string): name is CommandName {
  return Object.hasOwn(manifest.commands, name);
}

// The argument keys a command takes, in the order the native side reads them.
export function commandKeys(name: CommandName): string[] {
  return Object.keys(manifest.commands[name]);
}

// Why a call does not match the manifest, or null when it does. Plug-in calls
// ("plugin:<area>|<op>") are the framework's own and not listed.
export function contractProblem(cmd: string, args: Record<string, unknown> | undefined): string | null {
  if (cmd.startsWith("plugin:")) return null;
  if (!isCommandName(cmd)) return `command ${cmd} is not in the manifest`;
  const want = commandKeys(cmd).sort();
  const got = Object.keys(args ?? {}).sort();
  if (want.join(",") !== got.join(",")) return `${cmd} sends {${got.join(", ")}}, the manifest says {${want.join(", ")}}`;
  return null;
}
