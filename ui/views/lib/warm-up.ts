// The first draw's one-time costs, paid while the host is still reading the store: the
// document's first text layout (matching and loading fonts), the engine's locale data for the
// times of day, and the Markdown pipeline's first run. In the program's engine each of these
// cost tens of milliseconds on the way to the first paint.

import { greeting } from "../../core/chat-message";
import { parseMarkdown, renderTree } from "../markdown/markdownPipeline";
import { formatTimeOfDay } from "./format";

/** Runs what the first draw would otherwise run for the first time; draws nothing. */
export function warmUpFirstDraw(): void {
  const probe = document.createElement("div");
  probe.setAttribute("aria-hidden", "true");
  probe.style.cssText = "position: absolute; visibility: hidden";
  probe.textContent = `${greeting().content} 0.0000000`;
  document.body.append(probe);
  void probe.offsetWidth;
  probe.remove();
  formatTimeOfDay(greeting().created);
  renderTree(parseMarkdown(greeting().content));
}
