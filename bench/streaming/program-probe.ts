// Installed into the program's document before the send: paints the marker with the count of
// answer chunks the conversation held when it was last written, each time the list's DOM
// changes, so the count reaches the screen in the frame that draws it. The page parses each
// event of the stream with JSON.parse; the bench's events are known by their id.
import { createMarker } from "./pages/marker";

const BENCH_ID = "chatcmpl-bench";

const mark = createMarker();
let parsed = 0;
let written = 0;
const parse = JSON.parse;
JSON.parse = function (text: string, reviver?: Parameters<typeof parse>[1]) {
  const value = parse(text, reviver);
  if (value?.id === BENCH_ID && value.choices?.[0]?.delta?.content) parsed += 1;
  return value;
};
window.addEventListener("local-storage", (event) => {
  if ((event as CustomEvent<{ key: string }>).detail?.key === "messages")
    written = parsed;
});
new MutationObserver(() => mark(written)).observe(
  document.querySelector("[data-chat-box]")!,
  { subtree: true, childList: true, characterData: true },
);
