// The streamed answer both streaming benchmarks send: 20,000 characters of mixed Markdown made
// by the Markdown benchmark's own generator, as the service's events in 1,000 equal pieces.
import path from "node:path";
import { rolldown } from "rolldown";

import { chunkObject, sseEvent } from "../../tools/mock-openai/chunks.js";

const root = path.resolve(
  path.dirname(new URL(import.meta.url).pathname),
  "../..",
);

export const ANSWER_CHARS = 20_000;
export const CHUNKS = 1_000;
/** Every event carries this id, so that a probe in the page can tell the bench's events. */
export const BENCH_ID = "chatcmpl-bench";

/** The answer's text. */
export async function answerText() {
  const bundle = await rolldown({
    input: path.join(root, "bench/markdown/answer.ts"),
    logLevel: "silent",
  });
  const { output } = await bundle.generate({ format: "esm" });
  const module = await import(
    `data:text/javascript,${encodeURIComponent(output[0].code)}`
  );
  return module.mixedAnswer(ANSWER_CHARS);
}

/** The service's events: the role, the text in `CHUNKS` equal pieces, the finish, the end. */
export function answerEvents(text) {
  const base = {
    id: BENCH_ID,
    model: "gpt-3.5-turbo-0125",
    created: 1700000000,
  };
  const events = [
    sseEvent(
      chunkObject({ ...base, delta: { role: "assistant", content: "" } }),
    ),
  ];
  for (let index = 0; index < CHUNKS; index++) {
    const piece = text.slice(
      Math.round((index * text.length) / CHUNKS),
      Math.round(((index + 1) * text.length) / CHUNKS),
    );
    events.push(sseEvent(chunkObject({ ...base, delta: { content: piece } })));
  }
  events.push(
    sseEvent(chunkObject({ ...base, delta: {}, finishReason: "stop" })),
    sseEvent("[DONE]"),
  );
  return events;
}
