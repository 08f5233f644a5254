import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { expect, test, type Page } from "@playwright/test";
import { defaultSettings } from "../src/logic/state/settings";
import { standInCore, startDevHost, stopDevHost, type DevHost } from "./support/devhost";
import { startServiceHost, type ServiceHost } from "./support/serviceHost";
import { makeTestCa, type TestCa } from "./support/testCa";

// The whole client on its main road: the dev host with the real commands, the stand-in core,
// and the service's host of the test profile (https://127.0.0.1) with a CA made for this run.

const program = process.env.ZELVIK_DEVHOST;
test.skip(!program, "ZELVIK_DEVHOST is not set");
test.describe.configure({ mode: "serial" });

const UUID = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f";
const NAMES = ["🇳🇱 Amsterdam", "🇩🇪 Frankfurt", "🇫🇮 Helsinki", "🇸🇪 Stockholm", "🇵🇱 Warsaw"];
const links = NAMES.map((name, i) => `vless://${UUID}@s${i}.example.com:443?type=tcp&security=none#${encodeURIComponent(name)}`);
const GIB = 1024 ** 3;
const expireIn = (days: number) => Math.floor(Date.now() / 1000 + days * 86_400);
const SUBSCRIPTION = {
  status: 200,
  headers: {
    "subscription-userinfo": `upload=0; download=${1024 ** 2}; total=${10 * GIB}; expire=${expireIn(30.5)}`,
    "profile-title": "Zelvik e2e",
  },
  body: Buffer.from(links.join("\n")).toString("base64"),
};

let ca: TestCa;
let service: ServiceHost;
let dataDir: string;
let host: DevHost;

test.beforeAll(async () => {
  ca = makeTestCa();
  service = await startServiceHost(ca);
  service.routes.set("/abcdef123", SUBSCRIPTION);
});
test.afterAll(async () => {
  await service?.close();
  if (ca) rmSync(ca.dir, { recursive: true, force: true });
});

async function openClient(page: Page) {
  // Proxy mode sets the system proxy: keep it in a per-process settings store, never the desktop's.
  process.env.GSETTINGS_BACKEND = "memory";
  dataDir = mkdtempSync(join(tmpdir(), "zelvik-e2e-data-"));
  // The stand-in core only checks that the rule files exist.
  const resources = join(dataDir, "resources");
  mkdirSync(resources);
  for (const name of ["geoip.dat", "geosite.dat"]) writeFileSync(join(resources, name), "");
  host = await startDevHost(program!, ["--data-dir", dataDir, "--resources-dir", resources, "--ca-file", ca.caFile, "--core", standInCore(program!)]);
  await page.goto(host.url);
  await expect(page.getByTestId("splash")).toHaveCount(0);
}
async function closeClient() {
  if (host) await stopDevHost(host);
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
}

async function paste(page: Page, text: string) {
  const input = page.getByRole("textbox", { name: "https://127.0.0.1/…" });
  await input.fill(text);
  await input.press("Enter");
}

// A client of its own for the tests of one group, in a window of the usual size.
function withClient(use: (page: Page) => void) {
  let page: Page | undefined;
  test.beforeAll(async ({ browser }) => {
    page = await browser.newPage({ viewport: { width: 1040, height: 680 } });
    use(page);
    await openClient(page);
  });
  test.afterAll(async () => {
    await page?.close();
    await closeClient();
  });
}

const toast = (page: Page, text: string) => page.locator(".toasts").getByText(text);
const nav = (page: Page, name: RegExp) => page.getByRole("navigation").getByRole("button", { name });
const status = (page: Page) => page.getByTestId("status");
const connectButton = (page: Page) => page.getByTestId("connect-button");
const rows = (page: Page) => page.getByRole("radiogroup", { name: /Серверы|Servers/ }).getByRole("radio");

test.describe("main road", () => {
  let page: Page;
  withClient((opened) => (page = opened));

  test("a pasted link imports the subscription with its servers, names and flags", async () => {
    await paste(page, "https://127.0.0.1/abcdef123");
    await expect(toast(page, "Обновлено: 5 серверов")).toBeVisible();
    await expect(page.getByTestId("server-line")).toContainText("Amsterdam");
    await expect(page.getByRole("region", { name: "Подписка" })).toContainText("30");
    await nav(page, /Серверы/).click();
    await expect(rows(page)).toHaveCount(5);
    await expect(rows(page).locator(".server-name")).toHaveText(NAMES.map((n) => n.slice(5)));
    await expect(rows(page).first()).toContainText("🇳🇱");
    const asked = service.requests.map((r) => r.path);
    expect(asked.slice(0, 2)).toEqual(["/abcdef123/json", "/abcdef123"]);
    expect(service.requests[0]!.headers).toMatchObject({ "user-agent": "RirezuDIZ/1.0.11 (Windows)", "accept-language": "ru-RU,ru;q=0.9,en;q=0.8" });
  });

  test("ping measures every server through the stand-in core", async () => {
    await page.getByRole("button", { name: "Проверить пинг" }).click();
    await expect(rows(page).locator(".latency")).toHaveText(Array(5).fill(/^\d+ мс$/), { timeout: 30_000 });
  });

  test("connect in proxy mode shows the session and the traffic read from the core", async () => {
    await nav(page, /Главная/).click();
    await connectButton(page).click();
    await expect(status(page)).toHaveText("Подключено", { timeout: 30_000 });
    await expect(page.locator(".session time")).toHaveText(/^00:00:\d\d$/);
    // Traffic through the running core: one download through its SOCKS inbound. (Not a
    // synchronous call: the service host answering it runs in this process.)
    await promisify(execFile)("curl", [
      "-sS",
      "-o",
      "/dev/null",
      "--cacert",
      ca.caFile,
      "--socks5-hostname",
      `127.0.0.1:${defaultSettings().socksPort}`,
      "https://127.0.0.1/abcdef123",
    ]);
    await expect(page.getByTestId("stat-download").locator(".hint")).not.toHaveText("0 Б", { timeout: 10_000 });
    await expect(page.getByTestId("stat-download").locator("strong")).toHaveText(/\/с$/);
  });

  test("disconnect", async () => {
    await connectButton(page).click();
    await expect(status(page)).toHaveText("Не подключено", { timeout: 20_000 });
  });

  test("a core killed from outside while connected shows the connection error", async () => {
    await connectButton(page).click();
    await expect(status(page)).toHaveText("Подключено", { timeout: 30_000 });
    const pid = Number(readFileSync(join(dataDir, "runtime", "core.pid"), "utf8").trim());
    process.kill(pid, "SIGKILL");
    await expect(status(page)).toHaveText("Ошибка подключения", { timeout: 10_000 });
    await expect(page.locator("p.status-message").filter({ visible: true }).first()).toHaveText("Ядро неожиданно остановилось");
  });

  test("after a reload the profile and the settings are read back from the stored state", async () => {
    await nav(page, /Настройки/).click();
    const stateFile = join(dataDir, "state.json");
    const changedAt = Date.now();
    await page.getByRole("radiogroup", { name: "Язык" }).getByRole("radio", { name: "English" }).click();
    await expect(nav(page, /Home/)).toBeVisible();
    // The sealed state is written 300 ms after the last change, so the write that holds the
    // language lands at least 300 ms after the click; a write still pending from an earlier
    // change lands before that and would reload a state without it.
    await expect.poll(() => statSync(stateFile).mtimeMs).toBeGreaterThan(changedAt + 290);
    await page.reload();
    await nav(page, /Home/).click();
    await expect(status(page)).toHaveText("Disconnected");
    await expect(page.getByTestId("server-line")).toContainText("Amsterdam");
    await nav(page, /Servers/).click();
    await expect(rows(page)).toHaveCount(5);
  });
});

test.describe("subscription failures", () => {
  let page: Page;
  withClient((opened) => (page = opened));

  const cases = [
    [
      "an HTML page",
      "keyhtml01",
      { status: 200, headers: { "content-type": "text/html; charset=utf-8" }, body: "<html>shop</html>" },
      "Сервер подписки ответил ошибкой. Попробуйте позже.",
    ],
    ["an empty body", "keyempty1", { status: 200, body: "" }, "В подписке пока нет серверов."],
  ] as const;
  for (const [name, key, reply, text] of cases) {
    test(`a subscription answering ${name}`, async () => {
      service.routes.set(`/${key}`, reply);
      await paste(page, key);
      await expect(toast(page, text)).toBeVisible();
      await expect(page.getByTestId("onboarding")).toBeVisible();
    });
  }

  test("a foreign host is refused before any request", async () => {
    const before = service.requests.length;
    await paste(page, "https://sub.example.com/abcdef123");
    await expect(toast(page, "Подходит только ссылка на подписку с адреса 127.0.0.1")).toBeVisible();
    expect(service.requests.length).toBe(before);
  });

  test("a device-limit answer opens the device-limit dialog", async () => {
    service.routes.set("/keylimit1", { status: 200, headers: { "x-hwid-max-devices-reached": "true" }, body: "" });
    await paste(page, "keylimit1");
    const dialog = page.getByRole("dialog", { name: "Лимит устройств" });
    await expect(dialog).toContainText("Достигнут лимит устройств.");
    await dialog.getByRole("button", { name: "Закрыть" }).click();
    await expect(dialog).toHaveCount(0);
  });

  test("a bare key imports the subscription", async () => {
    await paste(page, "abcdef123");
    await expect(page.getByTestId("server-line")).toContainText("Amsterdam");
  });
});
