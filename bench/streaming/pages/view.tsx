import { render } from "preact";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";

import "../../../ui/styles/global.css";
import { MarkdownView } from "../../../ui/views/markdown/MarkdownView";
import { createMarker } from "./marker";
import { readAnswer, reportReady } from "./stream-reader";

// Floor B (?subject=markdown): the program's own Markdown view in a content box with the
// program's style sheet and the content box's classes, but no shadow, in the program's grid.
// Floor B draws what a read of the stream brought at once. The peer (?subject=peer):
// react-markdown with remark-gfm (on Preact's compat layer, as the program's build resolves
// React), the whole text rendered again at every chunk, as an application that sets its state
// at each one would.

const subject = new URLSearchParams(location.search).get("subject");
if (subject !== "markdown" && subject !== "peer")
  throw new Error(`unknown subject ${subject}`);

function Answer({ content }: { content: string }) {
  if (subject === "peer")
    return <Markdown remarkPlugins={[remarkGfm]}>{content}</Markdown>;
  return <MarkdownView content={content} />;
}

function Window({ content }: { content: string }) {
  return (
    <main class="relative grid h-full w-full grid-rows-[1.6rem_minmax(0,1fr)_3rem_8rem] overflow-hidden text-[#141414] dark:text-white">
      <header />
      <div
        id="list"
        class="min-h-0 overflow-y-auto overflow-x-hidden [overflow-anchor:none]"
      >
        <div class="flex min-h-full flex-col">
          <div class="flex items-start justify-start gap-6 p-4">
            <div class="h-14 w-14 shrink-0" />
            <div class="flex min-w-0 flex-1 flex-col items-start gap-1">
              <div class="prose dark:prose-invert max-w-none select-text rounded-2xl p-4 [overflow-wrap:anywhere] bg-neutral-100 dark:bg-neutral-900">
                <Answer content={content} />
              </div>
            </div>
          </div>
        </div>
      </div>
      <div />
      <textarea class="h-full min-h-0 w-full resize-none scroll-p-4 border-0 bg-transparent px-4 pb-4 pt-1 font-serif text-xl [outline:none]" />
    </main>
  );
}

const root = document.getElementById("root")!;
render(<Window content="" />, root);
const list = document.getElementById("list")!;
const mark = createMarker();
reportReady(document.querySelector("textarea")!);
let content = "";
const draw = (count: number) => {
  render(<Window content={content} />, root);
  list.scrollTop = list.scrollHeight;
  mark(count);
};
void readAnswer((pieces, before) => {
  if (subject === "peer") {
    pieces.forEach((piece, index) => {
      content += piece;
      draw(before + index + 1);
    });
  } else {
    content += pieces.join("");
    draw(before + pieces.length);
  }
});
