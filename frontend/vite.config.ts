import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));

// The build-time settings shared with the native build. ZELVIK_CONFIG picks the profile
// (a path relative to this folder or absolute); the default is the product profile.
export function readBuildConfig(): unknown {
  const path = resolve(here, process.env.ZELVIK_CONFIG ?? "../config/default.json");
  return JSON.parse(readFileSync(path, "utf8"));
}

// The page's script is started by a small entry (src/boot.ts) once the splash has painted; the
// browser fetches and parses it meanwhile.
function preloadPageScript(): Plugin {
  return {
    name: "zelvik-preload-page-script",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, ctx) {
        const page = Object.values(ctx.bundle ?? {}).find((item) => item.type === "chunk" && item.facadeModuleId === resolve(here, "src/main.tsx"));
        if (!page) throw new Error("the build has no chunk of src/main.tsx");
        return [{ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `./${page.fileName}` }, injectTo: "head" }];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), preloadPageScript()],
  define: {
    __ZELVIK_CONFIG__: JSON.stringify(readBuildConfig()),
  },
  base: "./",
  build: {
    // Every script is an external bundle: the content security policy blocks inline scripts.
    assetsInlineLimit: 0,
    // One style sheet, linked from index.html: the splash is styled before any script runs.
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
  server: { host: "127.0.0.1", strictPort: false },
  preview: { host: "127.0.0.1" },
});
