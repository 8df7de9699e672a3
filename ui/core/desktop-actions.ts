// Copying and exporting as the user asks for them from the menus: every failure is told in a
// dialog, since the user waits to see the text arrive or the file appear.
import { writeClipboard } from "../host/clipboard";
import { saveConversationFile } from "../host/conversation-file";
import { tell } from "../host/dialog";
import { conversationMarkdown, exportFileName } from "./conversation-markdown";

const kCopyFailedTitle = "Nothing was copied";
const kExportFailedTitle = "The conversation was not exported";

function reasonOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

async function report(title: string, error: unknown): Promise<void> {
  try {
    await tell(reasonOf(error), { title, kind: "error" });
  } catch (unreported) {
    // Without a host there is nobody to tell but the console.
    console.error(`${title}:`, reasonOf(error), unreported);
  }
}

/** Puts `text` on the clipboard; resolves true once it is there, false after telling why not. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await writeClipboard(text);
    return true;
  } catch (error) {
    await report(kCopyFailedTitle, error);
    return false;
  }
}

let exporting = false;

/**
 * Saves `entries` as Markdown where the user picks. A second request while the save dialog of
 * the first is open is ignored, so a double click never stacks two dialogs.
 */
export async function exportConversation(
  entries: readonly unknown[],
  now: number = Date.now(),
): Promise<void> {
  if (exporting) return;
  exporting = true;
  try {
    await saveConversationFile(
      exportFileName(now),
      conversationMarkdown(entries),
    );
  } catch (error) {
    await report(kExportFailedTitle, error);
  } finally {
    exporting = false;
  }
}
