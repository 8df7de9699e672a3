// A desktop for benchmarks that start the real program: a virtual display, a session bus and
// an unlocked Secret Service, ended when the benchmark's process exits.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

// A line a daemon prints on start (its display number, its bus address).
function firstLine(child, stream) {
  return new Promise((resolve, reject) => {
    let text = "";
    stream.on("data", (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) resolve(text.slice(0, end).trim());
    });
    child.on("exit", (code) =>
      reject(new Error(`${child.spawnfile} ended (${code})`)),
    );
  });
}

/**
 * Starts Xvfb (`width`×`height`, black root, so every pixel a program paints differs from
 * what was there), a session bus and an unlocked gnome-keyring whose files live under `work`;
 * returns the environment that reaches them. The daemons end with the process.
 */
export async function startDesktopSession(
  work,
  { width = 1280, height = 800 } = {},
) {
  const daemons = [];
  process.on("exit", () => {
    for (const daemon of daemons.reverse()) daemon.kill();
  });
  const xvfb = spawn(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-br",
      "-screen",
      "0",
      `${width}x${height}x24`,
      "-nolisten",
      "tcp",
    ],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] },
  );
  daemons.push(xvfb);
  const display = `:${await firstLine(xvfb, xvfb.stdio[3])}`;

  const bus = spawn(
    "dbus-daemon",
    ["--session", "--nofork", "--print-address=1"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  daemons.push(bus);
  const address = await firstLine(bus, bus.stdout);

  // The program asks the Secret Service for the key at start, as on a desktop.
  const keyringHome = path.join(work, "keyring");
  fs.mkdirSync(keyringHome, { recursive: true });
  const keyring = spawn(
    "gnome-keyring-daemon",
    ["--foreground", "--unlock", "--components=secrets"],
    {
      stdio: ["pipe", "ignore", "ignore"],
      env: {
        ...process.env,
        DISPLAY: display,
        DBUS_SESSION_BUS_ADDRESS: address,
        XDG_DATA_HOME: keyringHome,
      },
    },
  );
  keyring.stdin.end("bench-keyring");
  daemons.push(keyring);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  return { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: address };
}
