import { render } from "preact";

import { loadEncoder } from "./core/encoder";
import { openStore } from "./store";
import { App } from "./views/App";
import { warmUpFirstDraw } from "./views/lib/warm-up";
import "./styles/global.css";

// Bindings read synchronously, so every value is loaded before the first draw; the host reads
// them while the document warms up.
const opening = openStore();
warmUpFirstDraw();
await opening;
render(<App />, document.getElementById("root")!);
// The encoder loads after the first paint, so that it never delays it.
requestAnimationFrame(() =>
  setTimeout(() => void loadEncoder().catch(() => undefined)),
);
