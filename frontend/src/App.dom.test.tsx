import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { buildConfig } from "./config/build";

describe("App", () => {
  it("shows the product name and version from the build settings", () => {
    render(<App />);
    expect(screen.getByTestId("product-name").textContent).toBe(buildConfig.productName);
    expect(screen.getByTestId("product-version").textContent).toBe(buildConfig.version);
  });
});
