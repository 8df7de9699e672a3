import { defineConfig } from "vitest/config";

// Unit tests of the interface logic run in Node; view tests (headless Chromium) and
// end-to-end tests (the real program) have their own runners.
export default defineConfig({
  // Markdown answers render through react-markdown on Preact, as in the bundle; the package is
  // inlined so that its own imports of React take the alias too.
  resolve: {
    alias: {
      "react/jsx-runtime": "preact/jsx-runtime",
      react: "preact/compat",
    },
  },
  test: {
    server: { deps: { inline: ["react-markdown"] } },
    include: ["ui/**/*.test.ts", "ui/**/*.test.tsx", "tools/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
  },
});
