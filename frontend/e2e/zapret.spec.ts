import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, sep } from "node:path";
import { expect, test, type Page } from "@playwright/test";
import { startDevHost, stopDevHost, type DevHost } from "./support/devhost";
import { startServiceHost, type ServiceHost } from "./support/serviceHost";
import { makeTestCa, type TestCa } from "./support/testCa";

// The Zapret mode through the whole client: the dev host with the real commands fetches a package
// made here from the service's host (a free port that 127.0.0.1:443 is led to), verifies and
// unpacks it into a protected folder and runs the stand-in engine of this build from it. The dev
// host reports the device as a Windows one, the only system the page offers the mode to; its
// temporary folder is one of this test's own, so the working folders it makes can be watched.

const program = process.env.ZELVIK_DEVHOST;
test.skip(!program, "ZELVIK_DEVHOST is not set");
test.skip(process.getuid?.() !== 0, "the Zapret mode needs administrator rights");
test.describe.configure({ mode: "serial" });

const PACKAGE_PATH = "/zapret-discord-youtube-2.0.0.tar.gz";
const TOP = "zapret-discord-youtube-2.0.0";

let ca: TestCa;
let service: ServiceHost;
let pkg: Buffer;

// The package as the release lays it out, with the stand-in engine as bin/winws.exe and one
// profile batch file written the way the release writes them (CR LF, set-up lines, a launch line
// continued with ^).
function makePackage(): Buffer {
  const dir = mkdtempSync(join(tmpdir(), "zelvik-e2e-zapret-pkg-"));
  try {
    const top = join(dir, TOP);
    mkdirSync(join(top, "bin"), { recursive: true });
    mkdirSync(join(top, "lists"));
    copyFileSync(join(dirname(program!), "binaries", "fake-winws"), join(top, "bin", "winws.exe"));
    chmodSync(join(top, "bin", "winws.exe"), 0o755);
    writeFileSync(join(top, "lists", "list-general.txt"), "discord.com\n");
    const batch = [
      "@echo off",
      "chcp 65001 > nul",
      'set "BIN=%~dp0bin\\"',
      'set "LISTS=%~dp0lists\\"',
      "cd /d %BIN%",
      "",
      'start "zapret: %~n0" /min "%BIN%winws.exe" --wf-tcp=80,443,%GameFilterTCP% --wf-udp=443,%GameFilterUDP% ^',
      '--filter-udp=443 --hostlist="%LISTS%list-general.txt" --dpi-desync=fake --new ^',
      '--filter-tcp=80,443 --hostlist="%LISTS%list-general.txt" --dpi-desync=multisplit',
      "",
    ].join("\r\n");
    writeFileSync(join(top, "general.bat"), batch);
    const file = join(dir, "package.tar.gz");
    execFileSync("tar", ["-czf", file, "-C", dir, TOP]);
    return readFileSync(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

// Running stand-in engines (processes named winws.exe, zombies left out) whose working folder lies
// under `base`: their ids, working folders and arguments.
function engines(base: string): { pid: number; cwd: string; args: string[] }[] {
  const found: { pid: number; cwd: string; args: string[] }[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").trim() !== "winws.exe") continue;
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z")) continue;
      const cwd = readlinkSync(`/proc/${entry}/cwd`);
      if (!cwd.startsWith(base + sep)) continue;
      const args = readFileSync(`/proc/${entry}/cmdline`, "utf8").split("\0").slice(1, -1);
      found.push({ pid: Number(entry), cwd, args });
    } catch {
      // a process that ended while it was looked at
    }
  }
  return found;
}

const status = (page: Page) => page.getByTestId("status");
const connectButton = (page: Page) => page.getByTestId("connect-button");

// A dev host of its own with the given package digest, its temporary folder, and the page on it.
function withClient(digest: () => string, use: (opened: { page: Page; temp: string }) => void) {
  let page: Page | undefined;
  let host: DevHost | undefined;
  let home: string | undefined;
  test.beforeAll(async ({ browser }) => {
    home = mkdtempSync(join(tmpdir(), "zelvik-e2e-zapret-"));
    const temp = join(home, "tmp");
    mkdirSync(temp);
    page = await browser.newPage({ viewport: { width: 1040, height: 680 } });
    use({ page, temp });
    host = await startDevHost(
      program!,
      [
        "--data-dir",
        join(home, "data"),
        "--ca-file",
        ca.caFile,
        "--connect-to",
        `127.0.0.1:443:127.0.0.1:${service.port}`,
        "--zapret-package",
        `${pkg.length}:${digest()}`,
        "--device-os",
        "Windows",
      ],
      undefined,
      { TMPDIR: temp },
    );
    await page.goto(host.url);
    await expect(page.getByTestId("splash")).toHaveCount(0);
  });
  test.afterAll(async () => {
    await page?.close();
    if (host) await stopDevHost(host);
    if (home) rmSync(home, { recursive: true, force: true });
  });
}

async function chooseZapret(page: Page, profile?: string) {
  await page.getByRole("radiogroup", { name: "Режим" }).getByRole("radio", { name: "Zapret" }).click();
  const choice = page.getByRole("combobox", { name: "Профиль Zapret" });
  await expect(choice).toBeEnabled();
  if (profile) {
    await choice.click();
    await page.getByRole("option", { name: profile, exact: true }).click();
    await expect(choice).toHaveText(profile);
  }
}

test.beforeAll(async () => {
  ca = makeTestCa();
  service = await startServiceHost(ca, 0);
  pkg = makePackage();
  service.routes.set(PACKAGE_PATH, { status: 200, body: pkg });
});
test.afterAll(async () => {
  await service?.close();
  if (ca) rmSync(ca.dir, { recursive: true, force: true });
});

test.describe("Zapret mode", () => {
  let page: Page;
  let temp: string;
  withClient(
    () => sha256(pkg),
    (opened) => {
      ({ page, temp } = opened);
    },
  );

  test("connect runs the chosen profile's engine from a protected folder, disconnect ends it and removes the folder", async () => {
    await chooseZapret(page, "general");
    const fetched = service.requests.filter((r) => r.path === PACKAGE_PATH).length;
    await connectButton(page).click();
    await expect(status(page)).toHaveText("Подключено", { timeout: 30_000 });
    expect(service.requests.filter((r) => r.path === PACKAGE_PATH)).toHaveLength(fetched + 1);

    const running = engines(temp);
    expect(running).toHaveLength(1);
    const engine = running[0]!;
    expect(engine.cwd).toMatch(/\/zelvik-zapret-[A-Za-z0-9]{18}\/bin$/);
    const folder = dirname(engine.cwd);
    expect(dirname(folder)).toBe(temp);
    expect(statSync(folder).mode & 0o777).toBe(0o700);
    expect(engine.args).toEqual([
      "--wf-tcp=80,443,12",
      "--wf-udp=443,12",
      "--filter-udp=443",
      "--hostlist=..\\lists\\list-general.txt",
      "--dpi-desync=fake",
      "--new",
      "--filter-tcp=80,443",
      "--hostlist=..\\lists\\list-general.txt",
      "--dpi-desync=multisplit",
    ]);

    await connectButton(page).click();
    await expect(status(page)).toHaveText("Не подключено", { timeout: 20_000 });
    await expect.poll(() => engines(temp).length, { timeout: 10_000 }).toBe(0);
    expect(existsSync(folder)).toBe(false);
    expect(readdirSync(temp).filter((name) => name.startsWith("zelvik-zapret-"))).toEqual([]);
  });
});

test.describe("Zapret mode with a package that does not verify", () => {
  let page: Page;
  let temp: string;
  // The right size, another digest: the bytes served are not the package the build expects.
  withClient(
    () => sha256(Buffer.concat([pkg, Buffer.from("x")])),
    (opened) => {
      ({ page, temp } = opened);
    },
  );

  test("connect fails with the page's download text and leaves no engine and no folder", async () => {
    await chooseZapret(page, "general");
    await connectButton(page).click();
    const text = "Не удалось загрузить Zapret. Проверьте интернет и попробуйте снова.";
    await expect(page.locator(".toasts").getByText(text)).toBeVisible({ timeout: 30_000 });
    await expect(page.locator(".status-message")).toHaveText(text);
    await expect(status(page)).not.toHaveText("Подключено");
    expect(engines(temp)).toEqual([]);
    expect(readdirSync(temp).filter((name) => name.startsWith("zelvik-zapret-"))).toEqual([]);
  });
});
