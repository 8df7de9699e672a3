// The conversation as a view holds it, for tests of what the editing callbacks do.

import { render } from "preact";
import { act } from "preact/test-utils";

import { type Conversation, useConversation } from "../use-conversation";

/** Draws a view holding the conversation, as App does; returns what it last held. */
export function boundConversation(): { current: () => Conversation } {
  let held: Conversation | undefined;
  function Holder() {
    held = useConversation();
    return null;
  }
  act(() => render(<Holder />, document.createElement("div")));
  return { current: () => held! };
}
