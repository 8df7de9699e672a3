// The program's own small wrapper over the two update commands and the restart.

import type { HostChannel } from "../host/bridge";

/** The answer of `update.check`. */
export interface UpdateCheckResult {
  rid: number | null;
  available: boolean;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

/** A progress message of `update.downloadAndInstall`. */
export type DownloadProgressEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** The host commands the updater needs; the real ones live in ui/host. */
export interface UpdaterHost {
  invoke<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  createChannel<T>(onmessage: (message: T) => void): HostChannel<T>;
}

/** An update the host found and keeps under `rid`. */
export class Update {
  readonly rid: number;
  readonly available: boolean;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(
    private readonly host: UpdaterHost,
    result: UpdateCheckResult & { rid: number },
  ) {
    this.rid = result.rid;
    this.available = result.available;
    this.currentVersion = result.currentVersion;
    this.version = result.version;
    this.date = result.date;
    this.body = result.body;
  }

  /** Downloads, verifies and installs the update; progress goes to `onEvent` when given. */
  async downloadAndInstall(
    onEvent?: (event: DownloadProgressEvent) => void,
  ): Promise<void> {
    const channel = this.host.createChannel<DownloadProgressEvent>(
      onEvent ?? (() => {}),
    );
    await this.host.invoke<null>("update.downloadAndInstall", {
      onEvent: channel,
      rid: this.rid,
    });
  }
}

/** Asks the host for an update: the update when one exists, else null. */
export async function checkForUpdate(
  host: UpdaterHost,
): Promise<Update | null> {
  const result = await host.invoke<UpdateCheckResult>("update.check", {});
  if (!result.available || result.rid === null) return null;
  return new Update(host, { ...result, rid: result.rid });
}

/** Ends this process and starts the installed program again. */
export async function relaunch(host: UpdaterHost): Promise<void> {
  await host.invoke<null>("app.restart", {});
}
