import { describe, expect, it } from "vitest";
import { composeErrorMessage, partsFromBody } from "./error-message";

describe("composeErrorMessage", () => {
  it.each<[string, Parameters<typeof composeErrorMessage>[0], string]>([
    [
      "status and message",
      { status: 401, error: { message: "Bad key" } },
      "401 Bad key",
    ],
    [
      "a message that is not a string",
      { status: 400, error: { message: ["a", 1] } },
      '400 ["a",1]',
    ],
    [
      "an empty message shows the whole object",
      { status: 400, error: { message: "", code: "c" } },
      '400 {"message":"","code":"c"}',
    ],
    [
      "a string error object keeps its quotation marks",
      { status: 500, error: "oops" },
      '500 "oops"',
    ],
    ["status alone", { status: 500 }, "500 status code (no body)"],
    [
      "status with an empty fallback",
      { status: 502, fallback: "" },
      "502 status code (no body)",
    ],
    [
      "status with a fallback text",
      { status: 502, fallback: "<h1>Bad</h1>" },
      "502 <h1>Bad</h1>",
    ],
    [
      "no status: the detail alone",
      { error: { message: "in stream" } },
      "in stream",
    ],
    ["nothing at all", {}, "(no status code or body)"],
    [
      "a null error object with no fallback",
      { status: 404, error: null },
      "404 status code (no body)",
    ],
  ])("%s", (_label, parts, message) => {
    expect(composeErrorMessage(parts)).toBe(message);
  });
});

describe("partsFromBody", () => {
  it.each<[string, string, string]>([
    [
      "the service's usual body",
      '{"error":{"message":"Rate limit","type":"requests"}}',
      "429 Rate limit",
    ],
    [
      "JSON without an error member",
      '{"detail":"x"}',
      "429 status code (no body)",
    ],
    [
      "an error member that is false",
      '{"error":false}',
      "429 status code (no body)",
    ],
    ["an empty body", "", "429 status code (no body)"],
    ["a body that is not JSON", "<html>busy</html>", "429 <html>busy</html>"],
    ["JSON null is kept as text", "null", "429 null"],
    ["a JSON number has no error member", "12", "429 status code (no body)"],
  ])("%s", (_label, body, message) => {
    expect(composeErrorMessage(partsFromBody(429, body))).toBe(message);
  });
});
