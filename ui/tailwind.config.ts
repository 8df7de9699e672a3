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
      boxShadow: {
        // The look of `shadow` (1 px down, blurred 3 px and 2 px, black at 10 %) drawn as four
        // unblurred rings whose opacities follow the blur's fall-off: within 4 of 255 levels of it
        // on every pixel. A box that grows as an answer streams repaints its shadow with each
        // chunk, and the engine blurs on the processor, which held the window to a third of
        // its frame rate; rings are plain fills.
        stepped:
          "0 1px 0 0 rgb(0 0 0 / 0.047), 0 1px 0 1px rgb(0 0 0 / 0.031), 0 1px 0 2px rgb(0 0 0 / 0.008), 0 1px 0 3px rgb(0 0 0 / 0.004)",
      },
      keyframes: {
        "fade-in": { from: { opacity: "0" }, to: { opacity: "1" } },
      },
    },
  },
  plugins: [typography],
} satisfies Config;
