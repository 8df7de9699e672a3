import { useEffect, useReducer } from "preact/hooks";

import {
  isCredentialStoreFailing,
  onCredentialStoreChange,
} from "../../host/credentials";

/** Whether the credential store is failing, so the API key lasts only this run; redraws on change. */
export function useCredentialStoreFailing(): boolean {
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  useEffect(() => onCredentialStoreChange(() => redraw(undefined)), []);
  return isCredentialStoreFailing();
}
