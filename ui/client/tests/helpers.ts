// Shared pieces of the tests that talk to the mock service over real sockets.

import { createServer } from "node:net";
import type { ChatCompletionRequest } from "../types";
import type { ClientRuntime } from "../runtime";
import type { ChunkStream } from "../chunk-stream";

/** A runtime whose waits between attempts are recorded and skipped, with fixed jitter. */
export function recordingRuntime(random = 0.5): {
  runtime: Partial<ClientRuntime>;
  delays: number[];
} {
  const delays: number[] = [];
  return {
    delays,
    runtime: {
      random: () => random,
      sleep: async (ms) => {
        delays.push(ms);
      },
    },
  };
}

/** A small valid request. */
export function smallRequest(content = "Hi"): ChatCompletionRequest {
  return {
    model: "gpt-3.5-turbo",
    stream: true,
    messages: [{ role: "user", content }],
    temperature: null,
    max_tokens: 16,
  };
}

/** Reads a stream to its end. */
export async function collect(stream: ChunkStream): Promise<unknown[]> {
  const chunks: unknown[] = [];
  for await (const chunk of stream) chunks.push(chunk);
  return chunks;
}

/** Reads a stream until it fails; returns what came before and the failure. */
export async function collectFailure(
  stream: ChunkStream,
): Promise<{ chunks: unknown[]; failure: unknown }> {
  const chunks: unknown[] = [];
  try {
    for await (const chunk of stream) chunks.push(chunk);
  } catch (failure) {
    return { chunks, failure };
  }
  throw new Error(
    `the stream ended without failing after ${chunks.length} chunks`,
  );
}

/** The rejection of a promise that must fail. */
export async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  throw new Error("expected a failure");
}

/** A loopback address where nothing listens: a port taken and given back at once. */
export async function deadBaseURL(): Promise<string> {
  const probe = createServer();
  await new Promise<void>((resolve) => probe.listen(0, "127.0.0.1", resolve));
  const { port } = probe.address() as { port: number };
  await new Promise<void>((resolve) => probe.close(() => resolve()));
  return `http://127.0.0.1:${port}/v1`;
}

/** Resolves once `check` holds, looking again on each turn of the event loop. */
export async function eventually(check: () => Promise<boolean>): Promise<void> {
  while (!(await check()))
    await new Promise((resolve) => setTimeout(resolve, 10));
}
