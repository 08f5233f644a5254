import "@fontsource-variable/manrope";
import "./components/theme.css";
import "./components/frame.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createFlowingPageStore } from "./runtime/pageStore";

// One store per page life, started here rather than in an effect.
const store = createFlowingPageStore();
void store.start();

// The first paint already uses the bundled Manrope (its Latin and Cyrillic faces): the page is
// rendered once they are loaded, or after a short bound should a face never load.
const FONT_WAIT_MS = 1_500;
function bundledFontsReady(): Promise<unknown> {
  if (typeof document.fonts?.load !== "function") return Promise.resolve();
  const faces = document.fonts.load('16px "Manrope Variable"', "Zelvik VPN Подключено").catch(() => undefined);
  return Promise.race([faces, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))]);
}

const root = document.getElementById("root");
if (root) {
  void bundledFontsReady().then(() =>
    createRoot(root).render(
      <StrictMode>
        <App store={store} />
      </StrictMode>,
    ),
  );
}
