import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));

// The build-time settings shared with the native build. ZELVIK_CONFIG picks the profile
// (a path relative to this folder or absolute); the default is the product profile.
export function readBuildConfig(): unknown {
  const path = resolve(here, process.env.ZELVIK_CONFIG ?? "../config/default.json");
  return JSON.parse(readFileSync(path, "utf8"));
}

export default defineConfig({
  plugins: [react()],
  define: {
    __ZELVIK_CONFIG__: JSON.stringify(readBuildConfig()),
  },
  base: "./",
  build: {
    // Every script is an external bundle: the content security policy blocks inline scripts.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  server: { host: "127.0.0.1", strictPort: false },
  preview: { host: "127.0.0.1" },
});
