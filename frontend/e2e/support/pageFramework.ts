import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "@playwright/test";
import { build, type Rollup } from "vite";

// The page's own framework module (src/framework, the only transport client), bundled as it is
// for the product and served by the test on the page's own origin, so that a test can call
// commands from inside the page through the real transport. Nothing is added to the product page:
// the module is routed in by Playwright at FRAMEWORK_PATH, and the page's content security policy
// (script-src 'self') stays in force.

export const FRAMEWORK_PATH = "/__e2e__/framework.js";

let bundled: Promise<string> | null = null;

async function bundle(): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), "zelvik-e2e-framework-"));
  try {
    const result = await build({
      configFile: false,
      logLevel: "silent",
      mode: "production",
      build: {
        write: false,
        outDir,
        emptyOutDir: false,
        minify: false,
        lib: { entry: fileURLToPath(new URL("../../src/framework/index.ts", import.meta.url)), formats: ["es"], fileName: "framework" },
      },
    });
    const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
    for (const output of outputs) for (const item of output.output ?? []) if (item.type === "chunk" && item.isEntry) return item.code;
    throw new Error("the framework module was not bundled");
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}

export function frameworkBundle(): Promise<string> {
  bundled ??= bundle();
  return bundled;
}

// Serves the framework module to this page at FRAMEWORK_PATH on whatever origin the page has.
export async function routeFramework(page: Page): Promise<void> {
  const code = await frameworkBundle();
  await page.route(`**${FRAMEWORK_PATH}`, (route) => route.fulfill({ status: 200, contentType: "text/javascript; charset=utf-8", body: code }));
}

export type Answer = { ok: true; value: unknown } | { ok: false; value: unknown };

// One call from inside the page through its framework module: the answer's value, or the failure
// value exactly as the native side sent it.
export function invokeInPage(page: Page, cmd: string, args?: Record<string, unknown>): Promise<Answer> {
  return page.evaluate(
    async ({ path, cmd, args }) => {
      const framework = (await import(path)) as { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
      try {
        return { ok: true as const, value: await framework.invoke(cmd, args) };
      } catch (failure) {
        return { ok: false as const, value: failure };
      }
    },
    { path: FRAMEWORK_PATH, cmd, args },
  );
}
