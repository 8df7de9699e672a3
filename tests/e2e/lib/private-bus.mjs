// A session bus of a test's own, with or without a Secret Service on it, so that the keyring
// the other tests share is never locked or missing for them.
import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

import { until } from "./conversation.mjs";

const run = promisify(execFile);

const SECRETS = "org.freedesktop.secrets";
const DEFAULT_COLLECTION = "/org/freedesktop/secrets/aliases/default";

/**
 * Starts a bus daemon. `activation` false: no service can be started on demand, so a name
 * nobody owns stays missing; true: the system's session services (the keyring's unlock
 * prompter among them) start when first called, as on a desktop.
 */
export async function startPrivateBus({ activation }) {
  const directory = await mkdtemp(path.join(tmpdir(), "quillet-bus-"));
  // A runtime folder of its own: services started on this bus (the accessibility bus among
  // them) keep their sockets there, and would otherwise take over and then remove the shared
  // session's ones.
  const runtime = path.join(directory, "runtime");
  await mkdir(runtime, { mode: 0o700 });
  const config = path.join(directory, "bus.conf");
  await writeFile(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${directory}</listen>
  ${activation ? "<standard_session_servicedirs/>" : ""}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const daemon = spawn(
    "dbus-daemon",
    [`--config-file=${config}`, "--nofork", "--print-address=1"],
    {
      env: { ...process.env, XDG_RUNTIME_DIR: runtime },
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const address = await new Promise((resolve, reject) => {
    let text = "";
    daemon.stdout.on("data", (piece) => {
      text += piece;
      if (text.includes("\n")) resolve(text.trim());
    });
    daemon.once("exit", (code) =>
      reject(new Error(`dbus-daemon exited with ${code}`)),
    );
  });
  const children = [daemon];
  return {
    address,
    directory,
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime },
    /** Starts a process that belongs to this bus; it is ended with the bus. */
    adopt(child) {
      children.push(child);
    },
    async stop() {
      for (const child of children.reverse()) child.kill();
      await rm(directory, {
        recursive: true,
        force: true,
        maxRetries: 10,
        retryDelay: 200,
      });
    },
  };
}

/** Calls a method on the bus with gdbus; resolves to its printed answer. */
export async function busCall(bus, destination, object, method, ...args) {
  const { stdout } = await run(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      destination,
      "--object-path",
      object,
      "--method",
      method,
      ...args,
    ],
    { env: { ...process.env, ...bus.env } },
  );
  return stdout.trim();
}

/**
 * Starts a keyring daemon on `bus` with a login keyring of its own (unlocked with `password`)
 * and waits until it serves the Secret Service.
 */
export async function startKeyring(bus, password) {
  // Inside the bus's folder, so that it goes away with the bus.
  const home = path.join(bus.directory, "keyring");
  const daemon = spawn(
    "gnome-keyring-daemon",
    ["--foreground", "--unlock", "--components=secrets"],
    {
      env: {
        ...process.env,
        ...bus.env,
        XDG_DATA_HOME: path.join(home, "data"),
      },
      stdio: ["pipe", "ignore", "ignore"],
    },
  );
  daemon.stdin.end(password);
  bus.adopt(daemon);
  await until(
    async () =>
      (
        await busCall(
          bus,
          "org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.NameHasOwner",
          SECRETS,
        )
      ).includes("true"),
    { attempts: 100, every: 100 },
  );
}

/** Locks the keyring's default collection, as the screen lock or the user would. */
export function lockDefaultCollection(bus) {
  return busCall(
    bus,
    SECRETS,
    "/org/freedesktop/secrets",
    "org.freedesktop.Secret.Service.Lock",
    `['${DEFAULT_COLLECTION}']`,
  );
}
