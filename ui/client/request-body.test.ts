import { describe, expect, it } from "vitest";
import { serializeRequest } from "./request-body";
import type { ChatCompletionRequest } from "./types";

describe("serializeRequest", () => {
  it("writes members in the fixed order whatever order they were given in", () => {
    const request = {
      max_tokens: 10,
      temperature: 0.5,
      messages: [{ content: "x", role: "user" }],
      stream: true,
      model: "m",
    } as ChatCompletionRequest;
    expect(serializeRequest(request)).toBe(
      '{\n  "model": "m",\n  "stream": true,\n  "messages": [\n    {\n      "role": "user",\n' +
        '      "content": "x"\n    }\n  ],\n  "temperature": 0.5,\n  "max_tokens": 10\n}',
    );
  });

  it("writes a null temperature and leaves out members not given", () => {
    const text = serializeRequest({
      model: "m",
      stream: true,
      messages: [],
      temperature: null,
    });
    expect(text).toContain('"temperature": null');
    expect(text).not.toContain("max_tokens");
  });

  it.each<[string, string, string]>([
    ["quotation mark and reverse solidus", 'a"b\\c', '"a\\"b\\\\c"'],
    ["short control escapes", "\b\t\n\f\r", '"\\b\\t\\n\\f\\r"'],
    [
      "other controls in lower-case hex",
      "\x00\x1f\x0b",
      '"\\u0000\\u001f\\u000b"',
    ],
    ["the slash is not escaped", "a/b", '"a/b"'],
    [
      "non-ASCII and DEL as themselves",
      "é 日本 🎉 \x7f \u2028",
      '"é 日本 🎉 \x7f \u2028"',
    ],
    [
      "an unpaired surrogate as its escape",
      "a\ud800b\udfff",
      '"a\\ud800b\\udfff"',
    ],
  ])("escapes minimally: %s", (_label, content, written) => {
    const text = serializeRequest({
      model: "m",
      stream: true,
      messages: [{ role: "user", content }],
    });
    expect(text).toContain(`"content": ${written}\n`);
  });
});
