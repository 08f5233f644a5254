import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { App } from "./App";
import { createFlowingPageStore } from "./runtime/pageStore";

describe("App", () => {
  it("shows the splash, then the frame with its title bar and navigation", async () => {
    const store = createFlowingPageStore();
    render(<App store={store} />);
    expect(screen.getByTestId("splash")).toBeTruthy();
    void store.start();
    // Tests run as a development build without a native side, so the in-memory stand-in answers.
    expect(await screen.findByRole("navigation")).toBeTruthy();
    expect(screen.getByText("Zelvik VPN", { selector: ".titlebar-title" })).toBeTruthy();
    store.dispose();
  });
});
