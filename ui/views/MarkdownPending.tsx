/** Stands in for the Markdown renderer until it lands: the answer as plain text. */
export function MarkdownView({ content }: { content: string }) {
  return <div class="whitespace-pre-wrap">{content}</div>;
}
