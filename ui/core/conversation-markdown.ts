// The conversation as a Markdown document for people: what "Export conversation…" saves.
import { isChatMessage, type ChatMessage } from "./chat-message";

const kTitle = "# Quillet conversation";
const kRoleNames: Record<ChatMessage["role"], string> = {
  user: "User",
  assistant: "Assistant",
};

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** `time` (milliseconds since the epoch) as the local date and time of day: 2026-12-15 09:05. */
export function localDateTime(time: number): string {
  const at = new Date(time);
  return (
    `${localDate(time)} ` +
    `${twoDigits(at.getHours())}:${twoDigits(at.getMinutes())}`
  );
}

/** `time` as the local date: 2026-12-15. */
function localDate(time: number): string {
  const at = new Date(time);
  return `${at.getFullYear()}-${twoDigits(at.getMonth() + 1)}-${twoDigits(at.getDate())}`;
}

function section(entry: ChatMessage): string {
  const failed = entry.state === "error";
  const heading = `## ${kRoleNames[entry.role]} · ${localDateTime(entry.created)}${failed ? " · failed" : ""}`;
  // The content exactly as stored, so the file says what the conversation said.
  const parts = [heading];
  if (entry.content !== "") parts.push(entry.content);
  if (failed) parts.push(`Error: ${entry.status ?? ""}`);
  return parts.join("\n\n");
}

/**
 * The conversation as Markdown: a title, then per entry a heading with its role and local time
 * (marked when the entry failed), its content as stored and a failed entry's error text. Items
 * that are not entries are left out, as the views leave them out.
 */
export function conversationMarkdown(entries: readonly unknown[]): string {
  const sections = entries.filter(isChatMessage).map(section);
  return [kTitle, ...sections].join("\n\n") + "\n";
}

/** The file name the save dialog proposes: the product, "conversation" and today's date. */
export function exportFileName(now: number): string {
  return `Quillet conversation ${localDate(now)}.md`;
}
