import preact from "@preact/preset-vite";
import tailwindcss from "tailwindcss";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

import tailwindConfig from "../../ui/tailwind.config";

// The benchmark page, built with the program's own plugins and style sheet so that render and
// layout costs are those of the program.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  base: "./",
  plugins: [preact({ prefreshEnabled: false, devToolsEnabled: false })],
  css: { postcss: { plugins: [tailwindcss(tailwindConfig)] } },
  logLevel: "warn",
});
