import { MARKER_ID } from "./marker";

// A floor page's side of the stream: the bench's answer server streams the service's events
// once the page asks; every read of the body hands over the content chunks it completed, as
// the program's client would receive them, and the count of chunks before them.

export async function readAnswer(
  onRead: (pieces: string[], before: number) => void,
): Promise<void> {
  const response = await fetch("/stream", { method: "POST" });
  if (!response.body) throw new Error("the answer server sent no body");
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let pending = "";
  let chunks = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return;
    pending += decoder.decode(value, { stream: true });
    const events = pending.split("\n\n");
    pending = events.pop() ?? "";
    const pieces: string[] = [];
    for (const event of events) {
      const data = event.replace(/^data: /, "");
      if (data === "[DONE]") continue;
      const piece = JSON.parse(data).choices[0]?.delta?.content;
      if (piece) pieces.push(piece);
    }
    if (pieces.length > 0) onRead(pieces, chunks);
    chunks += pieces.length;
  }
}

/** Where `element` is in the window, in CSS pixels. */
export function placeOf(element: Element) {
  const { x, y, width, height } = element.getBoundingClientRect();
  return { x, y, width, height };
}

/** Tells the bench where the marker and the text field are, once the page has drawn. */
export function reportReady(field: HTMLElement): void {
  field.focus();
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      void fetch("/ready", {
        method: "POST",
        body: JSON.stringify({
          field: placeOf(field),
          marker: placeOf(document.getElementById(MARKER_ID)!),
        }),
      });
    }),
  );
}
