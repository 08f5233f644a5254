import { spawn, type ChildProcess } from "node:child_process";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { test as base } from "@playwright/test";

// The real dev host (env ZELVIK_DEVHOST = path of zelvik-devhost). Its first line on stdout is the
// page address, http://127.0.0.1:<port>/index.html?token=<token>. Tests that use the `devhost`
// fixture are skipped when the variable is not set.

export interface DevHost {
  url: string;
  process: ChildProcess;
}

// The tests' stand-in core, handed to the dev host with --core: env ZELVIK_STAND_IN_CORE, else where
// the build puts it beside the dev host (tests/stand-in-core/zelvik-core).
export function standInCore(program: string): string {
  return process.env.ZELVIK_STAND_IN_CORE ?? join(dirname(program), "tests", "stand-in-core", "zelvik-core");
}

// `onStderr` receives the dev host's standard error (links it was asked to open, among others);
// without it the stream is passed through.
export async function startDevHost(program: string, args: string[] = [], onStderr?: (text: string) => void): Promise<DevHost> {
  const child = spawn(program, args, { stdio: ["ignore", "pipe", onStderr ? "pipe" : "inherit"] });
  if (onStderr) child.stderr!.on("data", (chunk: Buffer) => onStderr(chunk.toString("utf8")));
  const lines = createInterface({ input: child.stdout! });
  const url = await new Promise<string>((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`zelvik-devhost exited (${code}) before printing its address`)));
    lines.once("line", (line) => resolve(line.trim()));
  });
  lines.close();
  child.stdout?.resume();
  if (!/^http:\/\/127\.0\.0\.1:\d+\/index\.html\?token=/.test(url)) {
    child.kill();
    throw new Error(`unexpected first line from zelvik-devhost: ${url}`);
  }
  return { url, process: child };
}

export async function stopDevHost(host: DevHost): Promise<void> {
  if (host.process.exitCode !== null || host.process.signalCode !== null) return;
  const exited = new Promise((resolve) => host.process.once("exit", resolve));
  host.process.kill("SIGTERM");
  await exited;
}

export const test = base.extend<{ devhost: DevHost }>({
  // Playwright reads the fixtures a function needs from its first parameter, so it must be a pattern.
  // eslint-disable-next-line no-empty-pattern
  devhost: async ({}, use, testInfo) => {
    const program = process.env.ZELVIK_DEVHOST;
    testInfo.skip(!program, "ZELVIK_DEVHOST is not set");
    const host = await startDevHost(program!);
    try {
      await use(host);
    } finally {
      await stopDevHost(host);
    }
  },
});

export { expect } from "@playwright/test";
