import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { buildConfig } from "./config/build";
import { DEV_BACKEND_MARKER } from "./framework/devBackend";
import { createPageStore } from "./store/productionStore";

describe("App", () => {
  it("shows the product name, and the version the bridge answers", async () => {
    const store = createPageStore();
    void store.start();
    render(<App store={store} />);
    expect(screen.getByTestId("product-name").textContent).toBe(buildConfig.productName);
    // Tests run as a development build without a native side, so the in-memory stand-in answers.
    expect(await screen.findByText(`0.0.0-${DEV_BACKEND_MARKER}`)).toBeTruthy();
    store.dispose();
  });
});
