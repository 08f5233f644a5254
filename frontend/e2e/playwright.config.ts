import { defineConfig } from "@playwright/test";
import { chromiumArgs, chromiumPath } from "./browser";

export default defineConfig({
  testDir: ".",
  testMatch: "**/*.spec.ts",
  // Playwright empties its output folder at every start; screenshots live beside it, in
  // test-results/screenshots, so that one run keeps those of every spec.
  outputDir: "../test-results/playwright",
  fullyParallel: true,
  forbidOnly: !!process.env.CI,
  retries: 0,
  reporter: [["list"]],
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: { executablePath: chromiumPath(), args: chromiumArgs() },
    trace: "off",
  },
});
