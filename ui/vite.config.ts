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
        // The style sheet is named after the document's entry, like the script.
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
});
