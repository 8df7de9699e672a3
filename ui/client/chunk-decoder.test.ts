import { afterEach, describe, expect, it, vi } from "vitest";
import { ChunkDecoder } from "./chunk-decoder";
import { ServiceError } from "./errors";

function decode(body: string): {
  chunks: unknown[];
  failure?: unknown;
  done: boolean;
} {
  const chunks: unknown[] = [];
  const decoder = new ChunkDecoder((chunk) => chunks.push(chunk));
  try {
    decoder.feed(body);
    decoder.end();
  } catch (failure) {
    return { chunks, failure, done: decoder.done };
  }
  return { chunks, done: decoder.done };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe("ChunkDecoder", () => {
  it.each<[string, string, unknown[]]>([
    [
      "the usual body",
      'data: {"a":1}\n\ndata: {"a":2}\n\ndata: [DONE]\n\n',
      [{ a: 1 }, { a: 2 }],
    ],
    [
      "two data lines are one JSON text",
      'data: {"a":\ndata: 1}\n\n',
      [{ a: 1 }],
    ],
    [
      "text after [DONE] still ends it",
      'data: {"a":1}\n\ndata: [DONE] bye\n\ndata: {"a":2}\n\n',
      [{ a: 1 }],
    ],
    [
      "[DONE] in a named event ends it too",
      'event: x\ndata: [DONE]\n\ndata: {"a":2}\n\n',
      [],
    ],
    [
      "named events are skipped, error among them",
      'event: error\ndata: {"error":{"message":"x"}}\n\ndata: 1\n\n',
      [1],
    ],
    [
      "null and numbers are yielded as they are",
      "data: null\n\ndata: 42\n\n",
      [null, 42],
    ],
    [
      "a blank error member is no error",
      'data: {"error":null}\n\ndata: {"error":0}\n\ndata: {"error":""}\n\n',
      [{ error: null }, { error: 0 }, { error: "" }],
    ],
    ["no data lines at all", ": only comments\n\nid: 3\n\n", []],
    [
      "an event cut off by the end of the body is dropped",
      'data: {"a":1}\n\ndata: {"a":2}',
      [{ a: 1 }],
    ],
  ])("%s", (_label, body, chunks) => {
    const result = decode(body);
    expect(result.failure).toBeUndefined();
    expect(result.chunks).toEqual(chunks);
  });

  it("fails with the service's message for an error object in an unnamed event", () => {
    const { chunks, failure } = decode(
      'data: {"a":1}\n\ndata: {"error":{"message":"overloaded","type":"server_error","code":null}}\n\n',
    );
    expect(chunks).toEqual([{ a: 1 }]);
    expect(failure).toBeInstanceOf(ServiceError);
    expect(failure).toMatchObject({
      message: "overloaded",
      status: undefined,
      headers: undefined,
      type: "server_error",
      code: null,
    });
  });

  it.each([
    ['"busy"', '"busy"'],
    ['{"message":"","code":"x"}', '{"message":"","code":"x"}'],
    ['{"message":{"k":[1, 2]}}', '{"k":[1,2]}'],
  ])("an error member %s gives the message %s", (member, message) => {
    expect(decode(`data: {"error":${member}}\n\n`).failure).toMatchObject({
      message,
    });
  });

  it("fails with the parser's error after two console lines when data is not JSON", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { chunks, failure } = decode(
      'data: {"a":1}\n\n: note\ndata: Bad gateway\n\n',
    );
    expect(chunks).toEqual([{ a: 1 }]);
    expect(failure).toBeInstanceOf(SyntaxError);
    expect(log.mock.calls).toEqual([
      ["Could not parse message into JSON:", "Bad gateway"],
      ["From chunk:", ": note\ndata: Bad gateway"],
    ]);
  });

  it("splits a data line at an unescaped LS or PS, so its JSON no longer parses", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    for (const separator of ["\u2028", "\u2029"]) {
      expect(decode(`data: {"a":"x${separator}y"}\n\n`).failure).toBeInstanceOf(
        SyntaxError,
      );
    }
    expect(decode('data: {"a":"x\\u2028y"}\n\n').chunks).toEqual([
      { a: "x\u2028y" },
    ]);
  });

  it("ignores everything after the end marker", () => {
    const { chunks, failure, done } = decode(
      "data: [DONE]\n\ndata: not json\n\n",
    );
    expect({ chunks, failure, done }).toEqual({
      chunks: [],
      failure: undefined,
      done: true,
    });
  });
});
