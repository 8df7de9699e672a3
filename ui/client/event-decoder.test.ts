import { describe, expect, it } from "vitest";
import { ClientError } from "./errors";
import { EventDecoder, type ServerSentEvent } from "./event-decoder";
import { CLIENT_MESSAGES } from "./limits";

function decode(lines: string[]): ServerSentEvent[] {
  const decoder = new EventDecoder();
  return lines.flatMap((line) => decoder.line(line) ?? []);
}

describe("EventDecoder", () => {
  it.each<[string, string[], Array<Partial<ServerSentEvent>>]>([
    ["one data line", ["data: {}", ""], [{ event: null, data: "{}" }]],
    ["no space after the colon", ["data:{}", ""], [{ data: "{}" }]],
    ["two spaces keep one", ["data:  {}", ""], [{ data: " {}" }]],
    [
      "two data lines joined with LF",
      ["data: 1", "data: 2", ""],
      [{ data: "1\n2" }],
    ],
    [
      "a data field without a colon is an empty value",
      ["data", "data: x", ""],
      [{ data: "\nx" }],
    ],
    [
      "the last event name wins",
      ["event: a", "event: b", "data: x", ""],
      [{ event: "b" }],
    ],
    [
      "an empty event name is still a name",
      ["event:", "data: x", ""],
      [{ event: "", data: "x" }],
    ],
    [
      "an event field without a colon names the event with the empty text",
      ["event", "data: x", ""],
      [{ event: "", data: "x" }],
    ],
    [
      "a named event without data dispatches",
      ["event: ping", ""],
      [{ event: "ping", data: "" }],
    ],
    [
      "comments, id and retry change nothing",
      [": hi", "id: 7", "retry: 10", "data: x", ""],
      [{ event: null, data: "x" }],
    ],
    ["a lone empty line dispatches nothing", ["", ""], []],
    ["comments alone dispatch nothing", [": keep-alive", ""], []],
    [
      "an event never ended by an empty line is not dispatched",
      ["data: x"],
      [],
    ],
    [
      "the state is cleared after each dispatch",
      ["event: a", "data: 1", "", "data: 2", ""],
      [
        { event: "a", data: "1" },
        { event: null, data: "2" },
      ],
    ],
  ])("%s", (_label, lines, expected) => {
    const events = decode(lines);
    expect(events).toHaveLength(expected.length);
    events.forEach((event, i) => expect(event).toMatchObject(expected[i]!));
  });

  it("keeps the event's non-blank lines, comments included, as raw", () => {
    const [event] = decode([": note", "id: 1", "data: x", ""]);
    expect(event?.raw).toEqual([": note", "id: 1", "data: x"]);
  });

  it("does not carry comments of an undispatched event into the next one", () => {
    const [event] = decode([": ping", "", "data: x", ""]);
    expect(event?.raw).toEqual(["data: x"]);
  });

  describe("an event longer than the limit", () => {
    const limit = 20;
    const failure = new ClientError(CLIENT_MESSAGES.eventTooLong(limit));
    function decodeWithin(lines: string[]): ServerSentEvent[] {
      const decoder = new EventDecoder(limit);
      return lines.flatMap((line) => decoder.line(line) ?? []);
    }

    it.each([
      ["data lines", ["data: 123456", "data: 123456", "data: 1"]],
      ["comments that never end the event", [":123456", ":123456", ":123456"]],
      ["ignored fields", ["id: 1234567", "retry: 12345678", "x"]],
    ])("fails on %s that pass it together", (_label, lines) => {
      expect(() => decodeWithin(lines)).toThrow(failure);
    });

    it("counts each event apart", () => {
      const lines = ["data: 1234567890", "", "data: 1234567890", ""];
      expect(decodeWithin(lines).map((event) => event.data)).toEqual([
        "1234567890",
        "1234567890",
      ]);
      expect(decodeWithin([":1234567890", "", ":1234567890", ""])).toEqual([]);
    });
  });
});
