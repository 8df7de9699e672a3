import { render, type ComponentType } from "preact";

import "../../ui/styles/global.css";
import { MarkdownView } from "../../ui/views/markdown/MarkdownView";
import { renderText } from "../../ui/views/markdown/markdownPipeline";
import { chunkPrefixes, mixedAnswer } from "./answer";

// An answer grows chunk by chunk inside a content box styled as in the program; each chunk's
// time covers the render and a forced layout. The peer renders the whole text at every chunk.
// The page prints its figures and leaves them in `window.benchResult`, so any browser (or the
// program's own web view) can load it.

type View = ComponentType<{ content: string }>;

interface Figures {
  medianMs: number;
  worstMs: number;
  endMedianMs: number;
  endWorstMs: number;
}

/** The last chunks, over which the figures "at the end" are taken. */
const END_CHUNKS = 100;

const params = new URLSearchParams(location.search);
const length = Number(params.get("length") ?? 20_000);
const chunks = Number(params.get("chunks") ?? 1_000);
const width = Number(params.get("width") ?? 720);

function WholeRender({ content }: { content: string }) {
  return renderText(content);
}

function measure(view: View, prefixes: readonly string[]): Figures {
  const box = document.createElement("div");
  box.className = "prose dark:prose-invert max-w-none";
  box.style.width = `${width}px`;
  document.body.append(box);
  const times: number[] = [];
  for (const prefix of prefixes) {
    const start = performance.now();
    render(h(view, prefix), box);
    void box.offsetHeight;
    times.push(performance.now() - start);
  }
  render(null, box);
  box.remove();
  const end = times.slice(-END_CHUNKS);
  return {
    medianMs: median(times),
    worstMs: Math.max(...times),
    endMedianMs: median(end),
    endWorstMs: Math.max(...end),
  };
}

function h(view: View, content: string) {
  const Component = view;
  return <Component content={content} />;
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function report(): string {
  const prefixes = chunkPrefixes(mixedAnswer(length), chunks);
  // A warm-up pass, so that neither contender pays for the first compilation.
  measure(MarkdownView, prefixes.slice(0, 50));
  measure(WholeRender, prefixes.slice(0, 50));
  const blocks = measure(MarkdownView, prefixes);
  const whole = measure(WholeRender, prefixes);
  const row = (name: string, f: Figures) =>
    `${name.padEnd(22)} ${f.medianMs.toFixed(2).padStart(8)} ${f.worstMs.toFixed(2).padStart(8)} ${f.endMedianMs.toFixed(2).padStart(10)} ${f.endWorstMs.toFixed(2).padStart(9)}`;
  const result = { length, chunks, blocks, whole };
  (window as unknown as { benchResult: unknown }).benchResult = result;
  return [
    `${length} characters in ${chunks} chunks, box ${width} px wide; ms per chunk (render + layout)`,
    `${"".padEnd(22)} ${"median".padStart(8)} ${"worst".padStart(8)} ${"end median".padStart(10)} ${"end worst".padStart(9)}`,
    row("MarkdownView (blocks)", blocks),
    row("whole text every chunk", whole),
    `ratio (whole / blocks): median ${(whole.medianMs / blocks.medianMs).toFixed(1)}x, end median ${(whole.endMedianMs / blocks.endMedianMs).toFixed(1)}x, end worst ${(whole.endWorstMs / blocks.endWorstMs).toFixed(1)}x`,
  ].join("\n");
}

const text = report();
document.getElementById("result")!.textContent = text;
console.log(text);
