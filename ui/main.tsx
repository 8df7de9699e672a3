import { render } from "preact";

import { openStore } from "./store";
import { offerFlushToHost } from "./store/host-flush";
import { App } from "./views/App";
import { warmUpFirstDraw } from "./views/lib/warm-up";
import "./styles/global.css";

// Bindings read synchronously, so every value is loaded before the first draw; the host reads
// them while the document warms up.
let firstPaintDone!: () => void;
const firstPaint = new Promise<void>((resolve) => (firstPaintDone = resolve));
offerFlushToHost();
const opening = openStore(firstPaint);
warmUpFirstDraw();
await opening;
render(<App />, document.getElementById("root")!);
// The API key's read waits for the first paint, which the Secret Service's answer would delay;
// or half a second at most, since a window that is not shown yet gets no frames.
requestAnimationFrame(() => setTimeout(firstPaintDone));
setTimeout(firstPaintDone, 500);
