import { useEffect, useState } from "preact/hooks";

import {
  chatServer,
  serverModels,
  type ServerModels,
} from "../../core/server-models";

/**
 * The configured server's models, asked for each time `open` turns true (the cache keeps
 * that to once a minute per server and key); null until the list first opens.
 */
export function useServerModels(open: boolean): ServerModels | null {
  const [models, setModels] = useState<ServerModels | null>(null);
  useEffect(() => {
    if (!open) return;
    const server = chatServer();
    setModels(serverModels.ask(server));
    return serverModels.subscribe(() => {
      const known = serverModels.current(server);
      if (known !== undefined) setModels(known);
    });
  }, [open]);
  return models;
}
