import { render } from "preact";

import { loadEncoder } from "./core/encoder";
import { openStore } from "./store";
import { App } from "./views/App";
import "./styles/global.css";

// Bindings read synchronously, so every value is loaded before the first draw.
await openStore();
render(<App />, document.getElementById("root")!);
// The encoder loads after the first paint, so that it never delays it.
requestAnimationFrame(() =>
  setTimeout(() => void loadEncoder().catch(() => undefined)),
);
