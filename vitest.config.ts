import { defineConfig } from "vitest/config";

// Unit tests of the interface logic run in Node; view tests (headless Chromium) and
// end-to-end tests (the real program) have their own runners.
export default defineConfig({
  test: {
    include: ["ui/**/*.test.ts", "ui/**/*.test.tsx", "tools/**/*.test.ts"],
    environment: "node",
    testTimeout: 20000,
  },
});
