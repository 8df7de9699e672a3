/** A deterministic answer of mixed Markdown, as a model writes it, of exactly `length` characters. */
export function mixedAnswer(length: number): string {
  let text = "";
  for (let section = 1; text.length < length; section++)
    text += sectionText(section);
  return text.slice(0, length);
}

function sectionText(n: number): string {
  return `## Part ${n}: what to know

This part explains **item ${n}** with \`inline code\`, a [link](https://example.com/${n}) and
some _emphasis_, then a longer sentence that wraps across the width of the bubble so that
layout has real work to do at every chunk.

1. First point of part ${n}
2. Second point, with a nested list:
   - nested bullet ${n}
   - another nested bullet
3. Third point ~~struck~~

\`\`\`ts
function part${n}(value: number): number {
  const doubled = value * 2;

  return doubled + ${n};
}
\`\`\`

| Name | Value | Note |
|:-----|------:|:----:|
| a${n} | ${n} | first |
| b${n} | ${n * 2} | second |

> A quoted remark about part ${n},
> spread over two lines.

`;
}

/** The prefixes of `text` seen after each of `count` equal chunks. */
export function chunkPrefixes(text: string, count: number): string[] {
  return Array.from({ length: count }, (_, index) =>
    text.slice(0, Math.round(((index + 1) * text.length) / count)),
  );
}
