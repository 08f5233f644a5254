import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Page code and pure logic: logic may not reach the DOM, the bridge, React, timers, the clock or
// randomness; tests and benchmarks of logic may.
const logicBannedImports = {
  patterns: [
    { group: ["react", "react-dom", "react/*", "react-dom/*"], message: "logic is pure: no React" },
    {
      group: ["**/framework", "**/framework/**", "**/bridge", "**/bridge/**", "**/runtime/**", "**/store/**", "**/components/**", "**/pages/**"],
      message: "logic is pure: no bridge, runtime, store or UI",
    },
  ],
};
const logicBannedGlobals = [
  "window",
  "document",
  "localStorage",
  "sessionStorage",
  "navigator",
  "location",
  "fetch",
  "WebSocket",
  "XMLHttpRequest",
  "setTimeout",
  "setInterval",
].map((name) => ({ name, message: "logic is pure: pass it in" }));

export default tseslint.config(
  { ignores: ["dist/**", "dist-*/**", "node_modules/**", "test-results/**", "playwright-report/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "no-console": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/logic/**/*.ts"],
    ignores: ["src/logic/**/*.test.ts", "src/logic/**/*.bench.ts"],
    languageOptions: { globals: {} },
    rules: {
      "no-restricted-imports": ["error", logicBannedImports],
      "no-restricted-globals": ["error", ...logicBannedGlobals],
      "no-restricted-properties": [
        "error",
        { object: "Date", property: "now", message: "logic is pure: pass the time in" },
        { object: "Math", property: "random", message: "logic is pure: pass randomness in" },
      ],
      "no-restricted-syntax": ["error", { selector: "NewExpression[callee.name='Date'][arguments.length=0]", message: "logic is pure: pass the time in" }],
    },
  },
  {
    files: ["e2e/**/*.ts", "bench/**/*.{ts,mjs}", "*.config.{ts,js}"],
    languageOptions: { globals: globals.node },
  },
);
