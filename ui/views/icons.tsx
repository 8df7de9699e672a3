import type { Icon } from "@tabler/icons-preact";
import type { ComponentChildren, JSX } from "preact";

// Line icons in the 24-unit style of the icon set, for the shapes it does not carry.

function LineIcon(props: {
  class?: JSX.Signalish<string | undefined>;
  children: ComponentChildren;
}) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      width="24"
      height="24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      class={props.class}
    >
      {props.children}
    </svg>
  );
}

/** Two sliders with their knobs: the temperature control. */
export const IconSliders: Icon = ({ class: classes }) => (
  <LineIcon class={classes}>
    <path d="M4 8h6M14 8h6M4 16h2M10 16h10" />
    <circle cx="12" cy="8" r="2" />
    <circle cx="8" cy="16" r="2" />
  </LineIcon>
);

/** A chat bubble holding quotation marks. */
export const IconMessageQuote: Icon = ({ class: classes }) => (
  <LineIcon class={classes}>
    <path d="M18 4a3 3 0 0 1 3 3v8a3 3 0 0 1 -3 3h-5l-5 3v-3h-2a3 3 0 0 1 -3 -3v-8a3 3 0 0 1 3 -3h12z" />
    <path d="M9 9.5v2.5a1.5 1.5 0 0 1 -1 1.4M14 9.5v2.5a1.5 1.5 0 0 1 -1 1.4" />
  </LineIcon>
);
