import { describe, expect, it } from "vitest";
import { attemptHeaders, mergeHeaders } from "./request-headers";

describe("mergeHeaders", () => {
  it("lets later layers replace earlier ones, comparing names without case", () => {
    expect(mergeHeaders([{ "X-A": "1", "x-b": "2" }, { "x-a": "3" }])).toEqual({
      "x-a": "3",
      "x-b": "2",
    });
  });

  it("removes a header set to null and keeps one left absent", () => {
    expect(
      mergeHeaders([
        { A: "1", B: "2" },
        { a: null, b: undefined },
      ]),
    ).toEqual({ b: "2" });
  });
});

describe("attemptHeaders", () => {
  const base = { bodyByteLength: 42, apiKey: "sk-test" };

  it("sets the fixed headers, the description and the credentials, all in lower case", () => {
    const headers = attemptHeaders({ ...base, organization: "org-1" });
    expect(headers).toMatchObject({
      "content-length": "42",
      accept: "application/json",
      "content-type": "application/json",
      authorization: "Bearer sk-test",
      "openai-organization": "org-1",
    });
    expect(headers["user-agent"]).toMatch(/^\S+\/JS \d+\.\d+\.\d+$/);
    expect(
      Object.keys(headers).filter((name) => name.startsWith("x-quillet-")),
    ).toHaveLength(6);
    expect(
      Object.keys(headers).every((name) => name === name.toLowerCase()),
    ).toBe(true);
  });

  it.each<[string, string | null | undefined, string | undefined]>([
    ["null sends no organisation header", null, undefined],
    ["absent sends no organisation header", undefined, undefined],
    ["the empty text is sent as an empty header", "", ""],
  ])("%s", (_label, organization, sent) => {
    expect(
      attemptHeaders({ ...base, organization })["openai-organization"],
    ).toBe(sent);
  });
});
