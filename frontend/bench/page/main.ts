// The page benchmarks: figures of the page's own code beside a reference measured in the same run
// (`new URL()` of the same links, a one-line page), medians of alternating runs, and the ratio:
// the median of each pair of neighbouring runs' ratio, so that a shift in the shared machine's
// speed within one invocation moves both sides of a pair and not the ratio.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { chromium, type Browser } from "playwright-core";
import { build, type Rollup } from "vite";
import { chromiumArgs, chromiumPath } from "../../e2e/browser";
import { startScriptedHost } from "../../e2e/support/scriptedHost";
import type { Runs } from "./inPage";

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
/** A folder to write a CPU profile of each page-logic figure to (`<figure>.cpuprofile`), for DevTools. */
const PROFILE_DIR = process.env.BENCH_PROFILE;
/** The page project's folder; the runner passes it, since this module runs from a bundle elsewhere. */
interface Paths {
  frontend: string;
  testConfig: string;
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? (sorted[middle] ?? 0) : ((sorted[middle - 1] ?? 0) + (sorted[middle] ?? 0)) / 2;
}

/** The median of `ours[i] / reference[i]`: each pair of runs was taken one after the other. */
function pairedRatio(ours: readonly number[], reference: readonly number[]): number {
  return median(ours.map((value, i) => value / (reference[i] ?? Number.NaN)));
}

interface Row {
  figure: string;
  ours: number;
  reference: string;
  theirs: number;
  ratio: number;
  goal: string;
  note?: string;
}

const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

function print(rows: readonly Row[]): void {
  const lines = rows.map((row) => [row.figure, ms(row.ours), row.reference, ms(row.theirs), `${row.ratio.toFixed(2)}×`, row.goal, row.note ?? ""]);
  const header = ["figure", "value", "reference", "ref. value", "ratio", "goal", ""];
  const widths = header.map((title, i) => Math.max(title.length, ...lines.map((line) => (line[i] ?? "").length)));
  for (const line of [header, ...lines]) {
    console.log(
      line
        .map((cell, i) => cell.padEnd(widths[i] ?? 0))
        .join("  ")
        .trimEnd(),
    );
  }
}

async function bundleInPage(paths: Paths): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    mode: "production",
    define: { __ZELVIK_CONFIG__: readFileSync(paths.testConfig, "utf8") },
    build: {
      write: false,
      minify: PROFILE_DIR === undefined,
      lib: { entry: join(paths.frontend, "bench/page/inPage.ts"), formats: ["es"], fileName: "inPage" },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  for (const output of outputs) for (const item of output.output ?? []) if (item.type === "chunk" && item.isEntry) return item.code;
  throw new Error("the in-page benchmark was not bundled");
}

async function buildProductPage(paths: Paths, outDir: string): Promise<void> {
  process.env.ZELVIK_CONFIG = paths.testConfig;
  await build({ root: paths.frontend, logLevel: "silent", build: { outDir, emptyOutDir: true } });
}

/** Gzip size of the scripts the page loads at start and of all its scripts, in kB. */
function bundleSizes(outDir: string): { initial: number; all: number } {
  const html = readFileSync(join(outDir, "index.html"), "utf8");
  const assets = readdirSync(join(outDir, "assets")).filter((name) => name.endsWith(".js"));
  const size = (name: string) => gzipSync(readFileSync(join(outDir, "assets", name))).length / 1000;
  const initial = assets.filter((name) => html.includes(name));
  return { initial: initial.reduce((sum, name) => sum + size(name), 0), all: assets.reduce((sum, name) => sum + size(name), 0) };
}

async function logicRows(browser: Browser, origin: string): Promise<Row[]> {
  const page = await browser.newPage();
  await page.goto(`${origin}/bench.html`);
  const cdp = PROFILE_DIR === undefined ? undefined : await page.context().newCDPSession(page);
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 50 });
  }
  const measure = async (name: string) => {
    await cdp?.send("Profiler.start");
    const runs = await page.evaluate(
      async ({ path, name, runs }) => {
        const module = (await import(path)) as Record<string, (runs: number) => Promise<Runs>>;
        return module[name]!(runs);
      },
      { path: "/inPage.js", name, runs: RUNS },
    );
    if (cdp && PROFILE_DIR !== undefined) {
      const { profile } = await cdp.send("Profiler.stop");
      writeFileSync(join(PROFILE_DIR, `${name}.cpuprofile`), JSON.stringify(profile));
    }
    return runs;
  };
  const row = (figure: string, runs: Runs, reference: string, goal: string, unit: string): Row => ({
    figure,
    ours: median(runs.ours),
    reference,
    theirs: median(runs.reference),
    ratio: pairedRatio(runs.ours, runs.reference),
    goal,
    note: `(${runs.count} ${unit})`,
  });
  const rows = [
    row("10,000 mixed links → records", await measure("mixedLinkRecords"), "new URL() of the same links", "≤ 50 ms, ≤ 3×", "records"),
    row("one link with a 1 MiB query → record", await measure("hugeQueryLink"), "new URL() of the link", "≤ 10 ms", "record"),
    row("4 MiB subscription body → profile", await measure("subscriptionOf4MiB"), "new URL() of its lines", "≤ 250 ms", "servers"),
  ];
  await page.close();
  return rows;
}

/** First contentful paint of a fresh load (new context, nothing cached), in milliseconds. */
async function firstPaint(browser: Browser, url: string): Promise<number> {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(url);
  const paint = await page.evaluate(
    () =>
      new Promise<number>((resolve) => {
        const found = () => performance.getEntriesByName("first-contentful-paint")[0]?.startTime;
        const now = found();
        if (now !== undefined) return resolve(now);
        new PerformanceObserver(() => {
          const later = found();
          if (later !== undefined) resolve(later);
        }).observe({ type: "paint", buffered: true });
      }),
  );
  await context.close();
  return paint;
}

async function paintRow(browser: Browser, pageUrl: string, onelineUrl: string, sizes: { initial: number; all: number }): Promise<Row> {
  const ours: number[] = [];
  const reference: number[] = [];
  await firstPaint(browser, pageUrl);
  await firstPaint(browser, onelineUrl);
  for (let run = 0; run < RUNS; run += 1) {
    if (run % 2 === 0) {
      reference.push(await firstPaint(browser, onelineUrl));
      ours.push(await firstPaint(browser, pageUrl));
    } else {
      ours.push(await firstPaint(browser, pageUrl));
      reference.push(await firstPaint(browser, onelineUrl));
    }
  }
  return {
    figure: "page first paint (headless Chromium)",
    ours: median(ours),
    reference: "one-line page",
    theirs: median(reference),
    ratio: pairedRatio(ours, reference),
    goal: "≤ 1.3×",
    note: `(JS gzip ${sizes.initial.toFixed(1)} kB at start, ${sizes.all.toFixed(1)} kB in all)`,
  };
}

export async function main(frontend: string): Promise<void> {
  const paths = { frontend, testConfig: join(frontend, "../config/test.json") };
  const testConfig = JSON.parse(readFileSync(paths.testConfig, "utf8")) as { contentSecurityPolicy: string };
  const root = mkdtempSync(join(tmpdir(), "zelvik-page-bench-"));
  try {
    await buildProductPage(paths, root);
    writeFileSync(join(root, "inPage.js"), await bundleInPage(paths));
    writeFileSync(join(root, "bench.html"), '<!doctype html><html><head><meta charset="utf-8"><title>bench</title></head><body></body></html>\n');
    writeFileSync(
      join(root, "oneline.html"),
      '<!doctype html><html lang="ru"><head><meta charset="utf-8"><title>Zelvik VPN</title></head><body><p>Zelvik VPN</p></body></html>\n',
    );
    const host = await startScriptedHost({
      root,
      csp: testConfig.contentSecurityPolicy,
      script: (cmd) => (cmd === "plugin:app|version" ? { ok: true, value: "0.0.0-bench" } : { ok: false, value: `command ${cmd} not found` }),
    });
    const browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumArgs(), headless: true });
    try {
      const version = browser.version();
      const rows = [...(await logicRows(browser, host.origin)), await paintRow(browser, host.url, `${host.origin}/oneline.html`, bundleSizes(root))];
      console.log(`page benchmarks: Chromium ${version}, medians of ${RUNS} alternating runs, ratio the median of each pair's`);
      print(rows);
    } finally {
      await browser.close();
      await host.close();
    }
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}
