import { readdirSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, test } from "@playwright/test";
import { startScriptedHost, type ScriptedHost } from "./support/scriptedHost";

// The test build (config/test.json) served like the dev host serves it, with a scripted bridge.
const root = fileURLToPath(new URL("../dist-test", import.meta.url));
const config = JSON.parse(readFileSync(fileURLToPath(new URL("../../config/test.json", import.meta.url)), "utf8")) as {
  productName: string;
  contentSecurityPolicy: string;
};

let host: ScriptedHost;
test.beforeEach(async () => {
  host = await startScriptedHost({
    root,
    csp: config.contentSecurityPolicy,
    script: (cmd) => (cmd === "plugin:app|version" ? { ok: true, value: "9.9.9-scripted" } : { ok: false, value: `command ${cmd} not found` }),
  });
});
test.afterEach(async () => {
  await host.close();
});

test("the page starts into its frame with a bridge that answers only the version, under the content security policy", async ({ page }) => {
  const violations: string[] = [];
  page.on("console", (msg) => {
    if (msg.type() === "error") violations.push(msg.text());
  });
  await page.goto(host.url);
  await expect(page).toHaveTitle("Zelvik VPN");
  // Every other command fails here: the page still leaves its splash for the frame.
  await expect(page.getByRole("navigation")).toBeVisible();
  await expect(page.locator(".titlebar-title")).toHaveText(config.productName);
  await expect(page.getByTestId("splash")).toHaveCount(0);
  expect(violations).toEqual([]);
});

test("the product bundle carries no development stand-in", () => {
  const assets = fileURLToPath(new URL("../dist-test/assets", import.meta.url));
  const bundles = readdirSync(assets).filter((name) => name.endsWith(".js"));
  expect(bundles.length).toBeGreaterThan(0);
  for (const name of bundles) expect(readFileSync(`${assets}/${name}`, "utf8"), name).not.toContain("zelvik-dev-backend");
});

test("the first thing drawn in the root is already set in the bundled Manrope", async ({ page }) => {
  // Noted the moment the page first puts its own content into the root element. The splash that
  // index.html carries there is not the page's: it is parsed in, and drawn, before the page's
  // stylesheet (and so its font faces) may have arrived.
  await page.addInitScript(() => {
    const w = window as unknown as { __firstRender?: { latin: boolean; cyrillic: boolean } };
    let parsed: Element | undefined;
    new MutationObserver((_, observer) => {
      const first = document.getElementById("root")?.firstElementChild ?? undefined;
      parsed ??= first;
      if (w.__firstRender || !first || first === parsed) return;
      w.__firstRender = {
        latin: document.fonts.check('16px "Manrope Variable"', "Zelvik"),
        cyrillic: document.fonts.check('16px "Manrope Variable"', "Подключено"),
      };
      observer.disconnect();
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(host.url);
  await expect(page.getByRole("navigation")).toBeVisible();
  expect(await page.evaluate(() => (window as unknown as { __firstRender?: unknown }).__firstRender)).toEqual({ latin: true, cyrillic: true });
});
