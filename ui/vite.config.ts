import preact from "@preact/preset-vite";
import tailwindcss from "tailwindcss";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

import tailwindConfig from "./tailwind.config";

// The host serves exactly four files (document, script, style sheet, font), so nothing may be
// split into extra chunks or emitted beside them.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "/",
  plugins: [preact({ prefreshEnabled: false, devToolsEnabled: false })],
  server: { port: 1420, strictPort: true },
  css: { postcss: { plugins: [tailwindcss(tailwindConfig)] } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        // One character above U+00FF makes the web view keep the whole 1.1 MB script as UTF-16,
        // twice its size, in each of its copies; escaped, the script is ASCII.
        charset: "ascii",
        // The style sheet is named after the document's entry, like the script.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
});
