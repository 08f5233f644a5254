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

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App store={store} />
    </StrictMode>,
  );
}
