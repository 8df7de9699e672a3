import { invoke } from "./bridge";

/** What became of an export: false when the user cancelled the save dialog. */
export interface SaveOutcome {
  saved: boolean;
}

/**
 * Asks the user where to save, proposing `suggestedName`, and writes `contents` there; rejects
 * with the host's text when the file cannot be written.
 */
export function saveConversationFile(
  suggestedName: string,
  contents: string,
): Promise<SaveOutcome> {
  return invoke<SaveOutcome>("conversation.export", {
    suggestedName,
    contents,
  });
}
