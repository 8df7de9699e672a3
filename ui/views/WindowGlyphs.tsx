// The window buttons' glyphs, drawn on a 12-unit square to match their 12 px buttons.

const glyph = {
  xmlns: "http://www.w3.org/2000/svg",
  viewBox: "0 0 12 12",
  width: 12,
  height: 12,
  "aria-hidden": true,
} as const;

/** Two diagonal bars. */
export function CloseGlyph() {
  return (
    <svg
      {...glyph}
      stroke="currentColor"
      stroke-width="1.4"
      stroke-linecap="round"
    >
      <path d="M3.5 3.5l5 5M8.5 3.5l-5 5" />
    </svg>
  );
}

/** One horizontal bar. */
export function MinimizeGlyph() {
  return (
    <svg
      {...glyph}
      stroke="currentColor"
      stroke-width="1.4"
      stroke-linecap="round"
    >
      <path d="M2.75 6h6.5" />
    </svg>
  );
}

/** Two triangles pointing away from each other, to the upper left and the lower right. */
export function MaximizeGlyph() {
  return (
    <svg {...glyph} fill="currentColor">
      <path d="M3 3h4.2L3 7.2z M9 9H4.8L9 4.8z" />
    </svg>
  );
}
