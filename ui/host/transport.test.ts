// The document's side of the host transport, over answers made of the host's own frames.

import { afterEach, describe, expect, test, vi } from "vitest";

import { frame, joined } from "./transport-frames.fixture";
import { hostFetch } from "./transport";

const head = {
  status: 200,
  statusText: "OK",
  headers: [["content-type", "text/event-stream"]],
  url: "http://127.0.0.1/v1/chat/completions",
  redirected: false,
  id: 3,
};

/** Serves `frames` as the host's answer to the transport path; acknowledgements get nothing. */
function hostAnswers(frames: Uint8Array) {
  // The web view gives the registered scheme an origin; a plain URL object would say "null".
  vi.stubGlobal("location", {
    protocol: "quillet:",
    origin: "quillet://localhost",
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: URL) =>
      url.pathname === "/__quillet__/fetch"
        ? new Response(frames as Uint8Array<ArrayBuffer>)
        : new Response(null),
    ),
  );
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("hostFetch", () => {
  test("a body that ends with its end frame reads whole", async () => {
    hostAnswers(
      joined([
        frame("H", JSON.stringify(head)),
        frame("D", "data: one\n\n"),
        frame("E", ""),
      ]),
    );
    const response = await hostFetch("http://127.0.0.1/v1/chat/completions");
    expect(response.status).toBe(200);
    expect(await response.text()).toBe("data: one\n\n");
  });

  test.each([
    ["without its end frame", joined([frame("D", "data: one\n\n")])],
    [
      "with a failure frame",
      joined([frame("D", "data"), frame("F", '{"message":"reset"}')]),
    ],
  ])("a body cut off %s is an error, not a complete body", async (_, rest) => {
    hostAnswers(joined([frame("H", JSON.stringify(head)), rest]));
    const response = await hostFetch("http://127.0.0.1/v1/chat/completions");
    await expect(response.text()).rejects.toThrow(TypeError);
  });

  test("an answer with no head rejects the fetch itself", async () => {
    hostAnswers(frame("F", '{"message":"Could not resolve host"}'));
    await expect(hostFetch("http://nowhere.invalid/")).rejects.toThrow(
      "Could not resolve host",
    );
  });
});
