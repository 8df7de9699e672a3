import preact from "@preact/preset-vite";
import tailwindcss from "tailwindcss";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

import tailwindConfig from "../../../ui/tailwind.config";

const here = fileURLToPath(new URL(".", import.meta.url));

// The floor pages, built with the program's own plugins and style sheet (and these pages'
// classes), so that what they draw costs what the program's drawing costs.
export default defineConfig({
  root: here,
  base: "./",
  plugins: [preact({ prefreshEnabled: false, devToolsEnabled: false })],
  css: {
    postcss: {
      plugins: [
        tailwindcss({
          ...tailwindConfig,
          content: [...tailwindConfig.content, `${here}*.tsx`],
        }),
      ],
    },
  },
  build: {
    rollupOptions: {
      input: { plain: `${here}plain.html`, view: `${here}view.html` },
    },
  },
  logLevel: "warn",
});
