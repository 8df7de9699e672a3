import { invoke } from "./bridge";

/** Puts `text` on the desktop's clipboard; rejects with the host's text when it is refused. */
export function writeClipboard(text: string): Promise<null> {
  return invoke<null>("clipboard.write", { text });
}
