import { invoke } from "./bridge";

/** Starts the application afresh with the same arguments; the current document ends with it. */
export function restartApp(): Promise<never> {
  return invoke<never>("app.restart");
}
