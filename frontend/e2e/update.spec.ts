import { execFileSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { expect, test, type Page } from "@playwright/test";
import { startDevHost, stopDevHost, type DevHost } from "./support/devhost";
import { makeSigner, type Signer } from "./support/minisign";
import { invokeInPage, routeFramework } from "./support/pageFramework";
import { nav } from "./support/screensNative";
import { startServiceHost, type ServiceHost } from "./support/serviceHost";
import { makeTestCa, type TestCa } from "./support/testCa";

// The page's update card against the real updater: an installed copy of the client (`cmake
// --install`, the dev host standing in for the client program) checks the release feed of the
// test profile (https://127.0.0.1/releases/latest.json, sent to a local server with a CA made for
// this run), downloads a package signed at test time with Debian's minisign tool, installs it and
// restarts into the new version.

const program = process.env.ZELVIK_DEVHOST;
test.skip(!program, "ZELVIK_DEVHOST is not set");

const buildDir = program ? dirname(program) : "";
// The dev host built as version 1.0.12: what the package carries.
const nextProgram = join(buildDir, "tests", "support", "nextdevhost", "zelvik-devhost-next");
const PACKAGE_PATH = "/zelvik-vpn-1.0.12-linux-x86_64.tar.gz";

let ca: TestCa;
let service: ServiceHost;
let signer: Signer;
let work: string;
let pkg: Buffer;

test.beforeAll(async () => {
  test.skip(!existsSync(nextProgram), "the next-release dev host is not built");
  ca = makeTestCa();
  service = await startServiceHost(ca, 0);
  signer = makeSigner();
  work = mkdtempSync(join(tmpdir(), "zelvik-e2e-update-"));
  // The package is a .tar.gz of the installed folder's content: here the one program.
  const content = join(work, "content");
  mkdirSync(content);
  copyFileSync(nextProgram, join(content, "zelvik-devhost"));
  execFileSync("tar", ["-czf", join(work, "package.tar.gz"), "-C", content, "zelvik-devhost"]);
  pkg = readFileSync(join(work, "package.tar.gz"));
});
test.afterAll(async () => {
  await service?.close();
  signer?.dispose();
  for (const dir of [ca?.dir, work]) if (dir) rmSync(dir, { recursive: true, force: true });
});

// The feed announces 1.0.12 with `signature`; the package arrives in pieces over about two seconds.
function publish(signature: string, body: Buffer) {
  const url = `https://127.0.0.1:${service.port}${PACKAGE_PATH}`;
  service.routes.set("/releases/latest.json", {
    status: 200,
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ version: "1.0.12", platforms: { "linux-x86_64": { url, signature } } }),
  });
  service.routes.set(PACKAGE_PATH, { status: 200, headers: { "content-type": "application/octet-stream" }, body, paced: { pieces: 20, everyMs: 100 } });
}

interface Copy {
  appDir: string;
  dataDir: string;
  host: DevHost;
}
let copy: Copy | null = null;
let root: string | null = null;
test.afterEach(async () => {
  if (copy) await stopDevHost(copy.host);
  copy = null;
  if (root) rmSync(root, { recursive: true, force: true });
  root = null;
});

// An installed copy in a fresh prefix, started and opened in the page.
async function openInstalledCopy(page: Page): Promise<Copy> {
  root = mkdtempSync(join(tmpdir(), "zelvik-e2e-prefix-"));
  execFileSync("cmake", ["--install", buildDir, "--prefix", join(root, "prefix"), "--component", "devhost"], { stdio: ["ignore", "ignore", "pipe"] });
  const appDir = join(root, "prefix", "lib", "zelvik-vpn");
  const dataDir = join(root, "data");
  const host = await startDevHost(join(appDir, "zelvik-devhost"), [
    "--data-dir",
    dataDir,
    "--ca-file",
    ca.caFile,
    "--connect-to",
    `127.0.0.1:443:127.0.0.1:${service.port}`,
    "--updater-key",
    signer.pubkey,
  ]);
  copy = { appDir, dataDir, host };
  await openClient(page, host.url);
  return copy;
}

async function openClient(page: Page, url: string) {
  await routeFramework(page);
  await page.goto(url);
  await expect(page.getByTestId("splash")).toHaveCount(0);
}

// Every text the update card's line shows from now on, in order.
async function recordCardLines(page: Page) {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { cardLines: string[] }).cardLines = seen;
    const record = () => {
      const line = document.querySelector("[data-testid=update-card] .hint")?.textContent ?? "";
      if (line && seen[seen.length - 1] !== line) seen.push(line);
    };
    new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}
const cardLines = (page: Page) => page.evaluate(() => (window as unknown as { cardLines: string[] }).cardLines);

test("the diagnostics check finds the update, the card downloads it with progress and the copy restarts into 1.0.12", async ({ page }) => {
  test.setTimeout(120_000);
  publish(signer.sign(pkg, "version:1.0.12 file:zelvik-vpn-1.0.12-linux-x86_64.tar.gz"), pkg);
  const { appDir, dataDir, host } = await openInstalledCopy(page);

  await nav(page, "Диагностика").click();
  await expect(page.getByText("Автообновление недоступно для этой установки.")).toHaveCount(0);
  await page.getByRole("button", { name: "Проверить", exact: true }).click();
  // The real integrity check: this system signs nothing, and the installed copy has no core.
  await expect(page.getByTestId("diag-rows").locator(".diag-row").nth(1)).toHaveText("Целостность установкиПереустановите Zelvik VPN");

  const card = page.getByTestId("update-card");
  await expect(card).toContainText("Доступна новая версия 1.0.12");
  await expect(card).toContainText("Zelvik VPN 1.0.11 → 1.0.12");
  await recordCardLines(page);
  await card.getByRole("button", { name: "Установить и перезапустить" }).click();
  // Progress arrives while the package is still coming.
  await expect(card).toContainText(/Загрузка обновления… ([1-9]|[1-9]\d)%/);
  await expect(card.locator(".bar span:not(.indeterminate)")).toHaveAttribute("style", /width: ([1-9]|[1-9]\d)%/);

  // The install replaces the process: the same one serves again, now as 1.0.12.
  const pid = host.process.pid;
  const nextUrl = await host.nextLine();
  expect(host.process.pid).toBe(pid);
  expect(host.process.exitCode).toBeNull();

  const lines = await cardLines(page);
  const percents = lines.flatMap((line) => {
    const percent = /^Загрузка обновления… (\d+)%$/.exec(line);
    return percent ? [Number(percent[1])] : [];
  });
  expect(percents.some((p) => p > 0 && p < 100)).toBe(true);
  expect(percents).toEqual([...percents].sort((a, b) => a - b));
  expect(percents[percents.length - 1]).toBe(100);
  expect(lines).toContain("Устанавливаем и перезапускаем…");

  expect(readFileSync(join(appDir, "zelvik-devhost")).equals(readFileSync(nextProgram))).toBe(true);
  expect(readFileSync(join(appDir, "install-kind"), "utf8")).toBe("prefix\n");
  // The new version's set-up consumed the marker the install wrote, and shows the window.
  expect(existsSync(join(dataDir, "update.restart"))).toBe(false);

  await openClient(page, nextUrl);
  expect(await invokeInPage(page, "plugin:window|is_visible")).toEqual({ ok: true, value: true });
  await nav(page, "Настройки").click();
  await expect(page.getByTestId("about-version")).toHaveText("Zelvik VPN 1.0.12");
  await page.getByRole("button", { name: "Проверить обновления" }).click();
  await expect(page.getByText("Установлена последняя версия")).toBeVisible();
  await expect(page.getByTestId("update-card")).toHaveCount(0);
});

test("a package that does not match its signature is refused: the card says so and the old version keeps running", async ({ page }) => {
  test.setTimeout(120_000);
  const tampered = Buffer.from(pkg);
  const middle = tampered.length >> 1;
  tampered.writeUInt8(tampered.readUInt8(middle) ^ 0x01, middle);
  publish(signer.sign(pkg, "version:1.0.12"), tampered);
  const { appDir, dataDir, host } = await openInstalledCopy(page);
  const before = readFileSync(join(appDir, "zelvik-devhost"));

  await nav(page, "Настройки").click();
  await page.getByRole("button", { name: "Проверить обновления" }).click();
  const card = page.getByTestId("update-card");
  await expect(card).toContainText("Zelvik VPN 1.0.11 → 1.0.12");
  await card.getByRole("button", { name: "Установить и перезапустить" }).click();
  await expect(card).toContainText(/Загрузка обновления…/);

  await expect(page.getByText("Не удалось обновить приложение. Попробуйте позже.")).toBeVisible({ timeout: 30_000 });
  await expect(card).toContainText("Zelvik VPN 1.0.11 → 1.0.12");
  await expect(card.getByRole("button", { name: "Установить и перезапустить" })).toBeEnabled();
  // The native failure the page turned into that text; nothing was kept to install.
  expect(await invokeInPage(page, "updater_download")).toEqual({ ok: false, value: "Не удалось скачать или проверить обновление." });
  expect(await invokeInPage(page, "updater_install")).toEqual({ ok: false, value: "the update is not downloaded" });

  expect(readFileSync(join(appDir, "zelvik-devhost")).equals(before)).toBe(true);
  expect(existsSync(join(dataDir, "update.restart"))).toBe(false);
  expect(host.process.exitCode).toBeNull();
  await expect(page.getByTestId("about-version")).toHaveText("Zelvik VPN 1.0.11");
});
