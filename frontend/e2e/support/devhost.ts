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
  // The next line on standard output, such as the page address of the version an update restarted
  // into (the same process serves again); fails when the process ends first.
  nextLine(): Promise<string>;
}

// The tests' stand-in core, handed to the dev host with --core: env ZELVIK_STAND_IN_CORE, else where
// the build puts it beside the dev host (tests/stand-in-core/zelvik-core).
export function standInCore(program: string): string {
  return process.env.ZELVIK_STAND_IN_CORE ?? join(dirname(program), "tests", "stand-in-core", "zelvik-core");
}

// `onStderr` receives the dev host's standard error (links it was asked to open, among others);
// without it the stream is passed through. `env` is added to this process's environment.
export async function startDevHost(program: string, args: string[] = [], onStderr?: (text: string) => void, env: NodeJS.ProcessEnv = {}): Promise<DevHost> {
  const child = spawn(program, args, { stdio: ["ignore", "pipe", onStderr ? "pipe" : "inherit"], env: { ...process.env, ...env } });
  if (onStderr) child.stderr!.on("data", (chunk: Buffer) => onStderr(chunk.toString("utf8")));
  const lines = createInterface({ input: child.stdout! });
  const queued: string[] = [];
  const waiting: { resolve(line: string): void; reject(e: Error): void }[] = [];
  let ended = false;
  lines.on("line", (line) => {
    const waiter = waiting.shift();
    if (waiter) waiter.resolve(line.trim());
    else queued.push(line.trim());
  });
  lines.on("close", () => {
    ended = true;
    for (const waiter of waiting.splice(0)) waiter.reject(new Error("zelvik-devhost closed its standard output"));
  });
  const nextLine = () =>
    new Promise<string>((resolve, reject) => {
      const line = queued.shift();
      if (line !== undefined) resolve(line);
      else if (ended) reject(new Error("zelvik-devhost closed its standard output"));
      else waiting.push({ resolve, reject });
    });
  const url = await new Promise<string>((resolve, reject) => {
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`zelvik-devhost exited (${code}) before printing its address`)));
    nextLine().then(resolve, reject);
  });
  if (!/^http:\/\/127\.0\.0\.1:\d+\/index\.html\?token=/.test(url)) {
    child.kill();
    throw new Error(`unexpected first line from zelvik-devhost: ${url}`);
  }
  return { url, process: child, nextLine };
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
