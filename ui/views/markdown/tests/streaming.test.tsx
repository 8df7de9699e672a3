// @vitest-environment happy-dom
import { describe, expect, test } from "vitest";

import { BlockSplitter } from "../blockSplitter";
import { everyPrefix, firstStreamingMismatch } from "./domRender";

// A full render of every prefix is slow by design (it is the peer being checked against).
const EVERY_PREFIX_TIMEOUT_MS = 300_000;

const MIXED_ANSWER = `Intro paragraph with **bold**, \`code\` and a link to www.example.com.

Setext heading
==============

## Steps

1. First step
2. Second step
   - nested bullet
   - another one

     with a loose paragraph
3. Third step

\`\`\`ts
const a = 1;


function f() {
  return a;
}
\`\`\`

| Name | Value |
|:-----|------:|
| one  | 1 |
| two  |

> A block quote
that continues lazily
> and ends here.

<div class="note">
raw html block
</div>

    indented code

Second setext
-------------

***

- [ ] task
- [x] done

Closing words ~~struck~~ and ~faint~.
`;

const REFERENCE_ANSWER = `Plain start with [a link][docs] and a note[^1].

- item one
- item two

More text before the definitions arrive, and [docs] again.

[docs]: https://example.com/docs "Docs"

[^1]: The footnote, with *emphasis*.

Trailing paragraph after the definitions.
`;

// Boundaries where a later line changes an earlier reading.
const BOUNDARY_ANSWER = `para
#x not a heading

table header | b
--- | ---
cell | c

a paragraph that a table may interrupt
| x | y |
| - | -z until this row is no delimiter row

- item

  continued after a blank line
- third item makes it loose

1. one

2. two

<custom-tag>
html until a blank line

Para then
    not code (lazy)

\`\`\`
fence left open

with blank lines
`;

// A definition inside a list item still serves a reference anywhere in the answer.
const NESTED_DEFINITION_ANSWER = `See [docs] first.

- an item

  [docs]: https://example.com/docs

Then [docs] once more.
`;

const CRLF_ANSWER =
  "Line one\r\n\r\n- a\r\n- b\r\n\r\n```\r\ncode\r\n\r\n```\r\n\r\nEnd\r\n";

describe("a streamed answer equals a full render at every prefix", () => {
  test.each([
    ["mixed blocks", MIXED_ANSWER],
    ["references and footnotes", REFERENCE_ANSWER],
    ["boundaries that change earlier blocks", BOUNDARY_ANSWER],
    ["CR LF line ends", CRLF_ANSWER],
    ["a definition inside a list item", NESTED_DEFINITION_ANSWER],
  ])(
    "%s",
    (_, answer) => {
      expect(firstStreamingMismatch(answer, everyPrefix(answer))).toBeNull();
    },
    EVERY_PREFIX_TIMEOUT_MS,
  );

  test(
    "an answer of many blocks, drawn in groups, across the groups' edges",
    () => {
      const long = MIXED_ANSWER.repeat(4);
      const cuts = Array.from(
        { length: Math.ceil(long.length / 29) },
        (_, index) => Math.min(long.length, (index + 1) * 29),
      );
      expect(firstStreamingMismatch(long, cuts)).toBeNull();
    },
    EVERY_PREFIX_TIMEOUT_MS,
  );

  test("a text that shrinks and grows again (not an extension of the last one)", () => {
    const cuts = [400, 120, 300, 299, MIXED_ANSWER.length];
    expect(firstStreamingMismatch(MIXED_ANSWER, cuts)).toBeNull();
  });
});

describe("BlockSplitter", () => {
  test("settled blocks are parsed once and reused as the answer grows", () => {
    const splitter = new BlockSplitter();
    const early = splitter.split(MIXED_ANSWER.slice(0, 200));
    const late = splitter.split(MIXED_ANSWER);
    expect(early.blocks.length).toBeGreaterThan(2);
    expect(late.blocks[0].node).toBe(early.blocks[0].node);
    expect(late.blocks[1].node).toBe(early.blocks[1].node);
  });

  test("a long text arriving whole is cut into windows with the same blocks", () => {
    const long = MIXED_ANSWER.repeat(60);
    const whole = new BlockSplitter().split(long);
    const streamed = new BlockSplitter();
    for (let cut = 997; cut < long.length; cut += 997)
      streamed.split(long.slice(0, cut));
    const sources = (split: ReturnType<BlockSplitter["split"]>) =>
      split.blocks.map((block) => block.source);
    expect(sources(whole)).toEqual(sources(streamed.split(long)));
    expect(whole.blocks.length).toBeGreaterThan(60 * 10);
  });

  test("definitions anywhere make the text render whole", () => {
    const splitter = new BlockSplitter();
    expect(splitter.split("a [x]\n\nb\n\n").crossReferences).toBe(false);
    expect(splitter.split("a [x]\n\nb\n\n> [x]: /u\n").crossReferences).toBe(
      true,
    );
    expect(
      splitter.split("a [x]\n\nb\n\n> [x]: /u\n\nmore\n\nand more\n")
        .crossReferences,
    ).toBe(true);
    expect(
      new BlockSplitter().split("a[^1]\n\n[^1]: n\n").crossReferences,
    ).toBe(true);
  });
});
