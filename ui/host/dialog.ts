import { invoke } from "./bridge";

/** How a question presents itself; the host shows anything else as "info". */
export type QuestionKind = "info" | "warning" | "error";

export interface AskOptions {
  /** The dialog's title; the host uses the product name when none is given. */
  title?: string;
  kind?: QuestionKind;
  /** The confirm button's label, "Yes" unless given. */
  okLabel?: string;
  /** The other button's label, "No" unless given. */
  cancelLabel?: string;
}

const kDefaultOkLabel = "Yes";
const kDefaultCancelLabel = "No";

/** Asks a yes/no question in a native dialog; resolves true only when the user confirms. */
export function ask(
  message: string,
  options: AskOptions = {},
): Promise<boolean> {
  const args: Record<string, string> = {
    message,
    okButtonLabel: options.okLabel ?? kDefaultOkLabel,
    cancelButtonLabel: options.cancelLabel ?? kDefaultCancelLabel,
  };
  if (options.title !== undefined) args.title = options.title;
  if (options.kind !== undefined) args.type_ = options.kind;
  return invoke<boolean>("dialog.ask", args);
}

export interface TellOptions {
  title?: string;
  kind?: QuestionKind;
}

const kTellLabel = "OK";

/** Tells the user something in a native dialog with one button; resolves once dismissed. */
export async function tell(
  message: string,
  options: TellOptions = {},
): Promise<void> {
  const args: Record<string, string> = { message, okButtonLabel: kTellLabel };
  if (options.title !== undefined) args.title = options.title;
  if (options.kind !== undefined) args.type_ = options.kind;
  await invoke<boolean>("dialog.ask", args);
}
