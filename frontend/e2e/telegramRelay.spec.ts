import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, startDevHost, stopDevHost, test, type DevHost } from "./support/devhost";
import { routeFramework } from "./support/pageFramework";
import { nav } from "./support/screensNative";
import { connectRelayClient, relaySecret, startTcpDataCentre, type DataCentre } from "./support/telegramPeers";

// The Telegram page against the real relay of the dev host: the test profile sends the relay's
// upstream to loopback only, where a stand-in data centre answers on 127.0.0.3.
test.describe("the Telegram relay through the dev host", () => {
  const program = process.env.ZELVIK_DEVHOST;
  test.skip(!program, "ZELVIK_DEVHOST is not set");

  let dataDir: string;
  let host: DevHost | null = null;
  let dc: DataCentre | null = null;
  test.afterEach(async () => {
    if (host) await stopDevHost(host);
    await dc?.close();
    host = null;
    dc = null;
    rmSync(dataDir, { recursive: true, force: true });
  });

  test("start, open the link, count a connected client, stop", async ({ page }) => {
    dataDir = mkdtempSync(join(tmpdir(), "zelvik-e2e-relay-"));
    dc = await startTcpDataCentre("127.0.0.3");
    let stderr = "";
    host = await startDevHost(program!, ["--data-dir", dataDir, "--telegram-upstream-port", String(dc.port)], (t) => {
      stderr += t;
    });
    await routeFramework(page);
    await page.goto(host.url);
    await nav(page, "Telegram").click();
    await expect(page.getByTestId("relay-state")).toHaveText("Остановлен");

    await page.getByRole("button", { name: "Запустить прокси" }).click();
    await expect(page.getByTestId("relay-state")).toHaveText("Прокси запущен");
    const address = await page.getByTestId("relay-address").innerText();
    const port = Number(address.replace(/\D+/g, " ").trim().split(" ").pop());
    expect(port).toBeGreaterThan(0);

    await page.getByRole("button", { name: "Открыть в Telegram" }).first().click();
    // The dev host's opener logs the link without its query, so the secret never reaches the log.
    await expect.poll(() => stderr).toContain(`zelvik-devhost: open tg://proxy\n`);
    expect(stderr).not.toContain("secret=");

    const client = await connectRelayClient(port, relaySecret(dataDir));
    const payload = Buffer.from("0123456789abcdef");
    expect((await client.roundTrip(payload)).subarray(1)).toEqual(payload);
    expect(dc.openings).toEqual([{ tag: 0xef, dc: 2 }]);
    await expect(page.getByTestId("relay-state")).toHaveText("Соединений · 1", { timeout: 15_000 });

    client.close();
    await page.getByRole("button", { name: "Остановить" }).click();
    await expect(page.getByTestId("relay-state")).toHaveText("Остановлен");
  });
});
