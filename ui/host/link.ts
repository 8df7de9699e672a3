import { invoke } from "./bridge";

/**
 * Opens a web, mail or telephone address in the user's default application; rejects with the
 * host's text when the address is not one it opens.
 */
export function openLink(address: string): Promise<null> {
  return invoke("link.open", { path: address });
}
