import { describe, expect, it } from "vitest";
import { chatCompletionsURL } from "./request-url";

describe("chatCompletionsURL", () => {
  it.each<[string, string | null | undefined, string]>([
    [
      "null selects the OpenAI API",
      null,
      "https://api.openai.com/v1/chat/completions",
    ],
    [
      "absent selects the OpenAI API",
      undefined,
      "https://api.openai.com/v1/chat/completions",
    ],
    [
      "empty selects the OpenAI API",
      "",
      "https://api.openai.com/v1/chat/completions",
    ],
    [
      "plain join",
      "http://127.0.0.1:8080/v1",
      "http://127.0.0.1:8080/v1/chat/completions",
    ],
    ["one slash kept of two", "http://h/v1/", "http://h/v1/chat/completions"],
    [
      "two trailing slashes keep one of them",
      "http://h/v1//",
      "http://h/v1//chat/completions",
    ],
    [
      "scheme and host lower-cased, default port dropped",
      "HTTPS://API.Example.COM:443/v1",
      "https://api.example.com/v1/chat/completions",
    ],
    [
      "surrounding blanks: the parser trims the front, encodes the inner one",
      " http://h/v1 ",
      "http://h/v1%20/chat/completions",
    ],
    [
      "a query string gets the path after it",
      "http://h/v1?key=1",
      "http://h/v1?key=1/chat/completions",
    ],
    [
      "characters that may not stand in a URL are encoded",
      "http://h/ä b",
      "http://h/%C3%A4%20b/chat/completions",
    ],
  ])("%s", (_label, base, url) => {
    expect(chatCompletionsURL(base)).toBe(url);
  });

  it.each(["api.openai.com/v1", "/v1", "   ", "http://exa mple.com/v1"])(
    "throws the URL parser's error for %j",
    (base) => {
      expect(() => chatCompletionsURL(base)).toThrow(TypeError);
    },
  );
});
