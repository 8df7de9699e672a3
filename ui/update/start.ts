// Starts the update flow from the real host, once per run of the interface.

import { createChannel, invoke } from "../host/bridge";
import { ask } from "../host/dialog";
import {
  runStartupUpdateFlow,
  type StartupFlowHost,
  type UpdatePrompt,
} from "./startup-flow";

const realHost: StartupFlowHost = {
  invoke,
  createChannel,
  ask: (prompt: UpdatePrompt) =>
    ask(prompt.message, {
      kind: prompt.type_,
      okLabel: prompt.okButtonLabel,
      cancelLabel: prompt.cancelButtonLabel,
    }),
};

let started = false;

/** Starts the start-up update flow in the background; later calls in the same run do nothing. */
export function startUpdateFlowOnce(host: StartupFlowHost = realHost): void {
  if (started) return;
  started = true;
  void runStartupUpdateFlow(host);
}
