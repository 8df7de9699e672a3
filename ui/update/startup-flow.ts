// The update offer made once at every start: check without holding up the interface, ask,
// install on "Yes", restart. Every failure is dropped: the user keeps the running version and
// is never shown an error from here.

import { checkForUpdate, relaunch, type UpdaterHost } from "./updater";

/** The yes/no question the flow asks through `dialog.ask`. */
export interface UpdatePrompt {
  message: string;
  type_: "info";
  okButtonLabel: string;
  cancelButtonLabel: string;
}

/** The host commands the start-up flow uses. */
export interface StartupFlowHost extends UpdaterHost {
  ask(prompt: UpdatePrompt): Promise<boolean>;
}

/** How a run of the flow ended. */
export type StartupFlowOutcome =
  "no-update" | "refused" | "restarting" | "failed";

/** The question for an offered version ("Ready to update to v1.2.0?"). */
export function updatePrompt(version: string): UpdatePrompt {
  return {
    message: `Ready to update to v${version}?`,
    type_: "info",
    okButtonLabel: "Yes",
    cancelButtonLabel: "No",
  };
}

/** Runs the flow to its end; never rejects. */
export async function runStartupUpdateFlow(
  host: StartupFlowHost,
): Promise<StartupFlowOutcome> {
  try {
    const update = await checkForUpdate(host);
    if (!update) return "no-update";
    if (!(await host.ask(updatePrompt(update.version)))) return "refused";
    await update.downloadAndInstall();
    await relaunch(host);
    return "restarting";
  } catch {
    return "failed";
  }
}
