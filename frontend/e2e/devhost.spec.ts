import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { expect, test } from "./support/devhost";

const config = JSON.parse(readFileSync(fileURLToPath(new URL("../../config/test.json", import.meta.url)), "utf8")) as {
  productName: string;
};

test("the dev host serves the page", async ({ page, devhost }) => {
  await page.goto(devhost.url);
  await expect(page.getByTestId("product-name")).toHaveText(config.productName);
});
