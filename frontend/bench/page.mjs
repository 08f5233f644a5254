// `npm run bench`: the page benchmarks are TypeScript that shares the browser tests' support code;
// Vite bundles them for Node into a temporary folder under node_modules (so that the bundle finds
// the packages it leaves out), and this script runs the result.
import { mkdtempSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "vite";

const outDir = mkdtempSync(fileURLToPath(new URL("../node_modules/.zelvik-page-bench-", import.meta.url)));
try {
  await build({
    configFile: false,
    logLevel: "silent",
    build: { ssr: fileURLToPath(new URL("./page/main.ts", import.meta.url)), outDir, emptyOutDir: true, minify: false },
  });
  const { main } = await import(pathToFileURL(join(outDir, "main.js")).href);
  await main(fileURLToPath(new URL("..", import.meta.url)));
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
