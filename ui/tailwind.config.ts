import typography from "@tailwindcss/typography";
import { fileURLToPath } from "node:url";
import type { Config } from "tailwindcss";

const ui = fileURLToPath(new URL(".", import.meta.url));

// Tailwind 3.4's palette is what the interface's colours are written in; the typography
// plugin's `prose` defaults are the answer typography, used as they come.
export default {
  content: [`${ui}index.html`, `${ui}views/**/*.tsx`],
  // Light or dark follows the system's appearance, live; the program has no switch of its own.
  darkMode: "media",
  theme: {
    extend: {
      fontFamily: {
        sans: [
          "Nunito",
          "system-ui",
          '"Segoe UI"',
          "Roboto",
          "Oxygen",
          "Ubuntu",
          "Cantarell",
          '"Fira Sans"',
          '"Droid Sans"',
          '"Helvetica Neue"',
          "sans-serif",
        ],
      },
      keyframes: {
        "fade-in": { from: { opacity: "0" }, to: { opacity: "1" } },
      },
    },
  },
  plugins: [typography],
} satisfies Config;
