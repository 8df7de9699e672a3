// The default answer: long enough to watch it stream, and using most of what the message view
// renders (headings, emphasis, lists, a table, code, a quote, a link).

/** A Markdown answer of a few hundred words. */
export const DEFAULT_ANSWER = `# Streaming answers, explained

Hello! This answer comes from the **local mock server**, so no API key or network is needed.
It arrives in small pieces, *one word at a time*, just like a real model's reply.

## What you can check

1. The text grows while it is being generated.
2. Markdown is rendered as it arrives: **bold**, *italic*, ~~struck~~ and \`inline code\`.
3. The status strip counts the tokens and the cost once the answer is complete.

- [x] Task lists render as check boxes
- [ ] Unchecked items too

## A small table

| Model | Context | Answer limit |
|---|---:|---:|
| gpt-3.5-turbo | 4,096 | 4,096 |
| gpt-4 | 8,192 | 8,192 |

## Some code

\`\`\`ts
async function collect(stream: AsyncIterable<string>): Promise<string> {
  let text = "";
  for await (const piece of stream) text += piece;
  return text;
}
\`\`\`

> A quotation, to see how block quotes look on the translucent background.

Links open in the browser: [the Markdown guide](https://commonmark.org/help/).
Non-ASCII text streams fine too: naïve café, Ελληνικά, 日本語, emoji 🎉.

That is the end of this answer. Send another message to see it again.
`;
