// Self-update against a local HTTPS update server: the real program, installed into a
// throw-away install directory, is offered a newer version at start, asks, and on "Yes"
// installs it and restarts into it; on "No" nothing changes. A real older release signed by
// the same key and served under a manifest that claims a newer version is refused.
//
// The updater's endpoint, public key and trusted authority are compiled in, so this test builds
// its own program in build-e2e-update with ones made here: a CA and a minisign key generated
// into build-e2e-update/update-fixtures (never committed) and a server on a fixed port.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readdirSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";
import { fileURLToPath } from "node:url";

import { makeLoopbackCertificates } from "../../tools/update-server/loopback-certificates.mjs";

const repo = fileURLToPath(new URL("../..", import.meta.url));
const buildDir = path.join(repo, "build-e2e-update");
const fixtures = path.join(buildDir, "update-fixtures");
const packageTool = path.join(repo, "tools/package-update/package-update.sh");
const UPDATE_PORT = 47831;
const NEW_VERSION = "2.0.0";
const OLD_VERSION = "1.0.0";
const CLAIMED_VERSION = "9.9.9";
const CERTIFICATE_RENEWAL_MS = 20 * 24 * 3600 * 1000;

const work = mkdtempSync(path.join(tmpdir(), "quillet-update-e2e-"));
const installDir = path.join(work, "install", "quillet");
const restartReport = path.join(work, "restarted.txt");

// The program under test runs from the install directory, so lib/quillet.mjs must see it.
process.env.QUILLET_BINARY = path.join(installDir, "quillet");
const { invokeInDocument, startQuillet } = await import("./lib/quillet.mjs");
const { dialogsOnceThereAre, pressDialogButton } =
  await import("./lib/dialogs.mjs");

function run(command, args, options = {}) {
  return execFileSync(command, args, {
    stdio: ["ignore", "pipe", "inherit"],
    ...options,
  });
}

function makeFixtures() {
  mkdirSync(fixtures, { recursive: true });
  const file = (name) => path.join(fixtures, name);
  // The certificates live 30 days; the build only knows the CA file's path, so they can be
  // made afresh without rebuilding.
  const certificateAge = existsSync(file("server.pem"))
    ? Date.now() - statSync(file("server.pem")).mtimeMs
    : Infinity;
  if (certificateAge > CERTIFICATE_RENEWAL_MS) {
    makeLoopbackCertificates(fixtures, {
      days: 30,
      authority: "Quillet e2e CA",
    });
  }
  if (!existsSync(file("updater.key"))) {
    run("minisign", [
      "-G",
      "-W",
      "-p",
      file("updater.pub"),
      "-s",
      file("updater.key"),
    ]);
  }
  return {
    caFile: file("ca.pem"),
    certFile: file("server.pem"),
    keyFile: file("server.key"),
    secretKey: file("updater.key"),
    pubkey: readFileSync(file("updater.pub")).toString("base64"),
  };
}

function buildProgram({ caFile, pubkey }) {
  run("cmake", [
    "-S",
    repo,
    "-B",
    buildDir,
    "-G",
    "Ninja",
    "-DQUILLET_AUTOMATION=ON",
    "-DQUILLET_BUILD_TESTS=OFF",
    `-DQUILLET_UPDATER_ENDPOINT=https://127.0.0.1:${UPDATE_PORT}/downloads/latest.json`,
    `-DQUILLET_UPDATER_PUBKEY=${pubkey}`,
    `-DQUILLET_UPDATER_CA_BUNDLE=${caFile}`,
  ]);
  run("cmake", ["--build", buildDir, "--target", "quillet", "-j2"], {
    stdio: "inherit",
  });
  return path.join(buildDir, "quillet");
}

// A release: an install directory whose program reports its version and arguments.
function makeVersionPackage(secretKey, version) {
  const next = path.join(work, `release-${version}`, "quillet");
  mkdirSync(next, { recursive: true });
  const program = path.join(work, `program-${version}`);
  writeFileSync(
    program,
    `#!/bin/sh\necho "${version} $*" > "${restartReport}"\n`,
    { mode: 0o755 },
  );
  run(packageTool, ["install", program, next]);
  const out = path.join(work, `published-${version}`);
  run(packageTool, [
    "package",
    "--install-dir",
    next,
    "--version",
    version,
    "--secret-key",
    secretKey,
    "--base-url",
    `https://127.0.0.1:${UPDATE_PORT}/downloads`,
    "--out",
    out,
  ]);
  return out;
}

// The routes that offer the release published in `published` with the manifest `manifest`.
function releaseRoutes(published, version, manifest) {
  const name = `quillet-${version}-linux-x86_64.tar.gz`;
  return {
    "/downloads/latest.json": { bodyFile: manifest },
    [`/downloads/${name}`]: { bodyFile: path.join(published, name) },
  };
}

// The older release's own manifest, saying a newer version: the manifest is not signed.
function makeDowngradeManifest(published) {
  const manifest = JSON.parse(
    readFileSync(path.join(published, "latest.json"), "utf8"),
  );
  manifest.version = CLAIMED_VERSION;
  const file = path.join(work, "downgrade.json");
  writeFileSync(file, JSON.stringify(manifest));
  return file;
}

async function startUpdateServer({ certFile, keyFile }, initialRoutes) {
  const routes = path.join(work, "routes.json");
  // The server reads the file afresh on every request.
  const serve = (table) => writeFileSync(routes, JSON.stringify(table));
  serve(initialRoutes);
  const log = path.join(work, "requests.log");
  const server = spawn(
    "node",
    [
      path.join(repo, "tools/update-server/server.mjs"),
      "--cert",
      certFile,
      "--key",
      keyFile,
      "--routes",
      routes,
      "--log",
      log,
      "--port",
      String(UPDATE_PORT),
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  await new Promise((resolve, reject) => {
    server.stdout.once("data", resolve);
    server.once("exit", (code) =>
      reject(new Error(`update server exited with ${code}`)),
    );
  });
  const requested = () =>
    existsSync(log)
      ? readFileSync(log, "utf8")
          .trim()
          .split("\n")
          .map((line) => JSON.parse(line).url)
      : [];
  return { stop: () => server.kill(), requested, serve };
}

function manifestRequests(server) {
  return server.requested().filter((url) => url === "/downloads/latest.json")
    .length;
}

// Waits for the update question of process `pid`, checks it and presses one of its buttons.
// `asked` is how many manifest requests the server had seen before the program started.
async function answerQuestion(
  server,
  asked,
  pid,
  label,
  version = NEW_VERSION,
) {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (manifestRequests(server) > asked) break;
    await delay(100);
  }
  assert.ok(
    manifestRequests(server) > asked,
    "the interface never started the update check",
  );
  const [question] = await dialogsOnceThereAre(pid, 1);
  assert.ok(
    question.texts.includes(`Ready to update to v${version}?`),
    JSON.stringify(question),
  );
  assert.deepEqual([...question.buttons].sort(), ["No", "Yes"]);
  await pressDialogButton(pid, 0, label);
}

function snapshot(directory) {
  return readdirSync(directory, { recursive: true })
    .sort()
    .map((name) => {
      const file = path.join(directory, name);
      const info = statSync(file);
      return [
        name,
        info.mode,
        info.mtimeMs,
        info.isFile() ? readFileSync(file).toString("base64") : "",
      ];
    });
}

describe("self-update", () => {
  let server;
  let newRelease;
  let downgrade;
  before(async () => {
    const made = makeFixtures();
    const program = buildProgram(made);
    run(packageTool, ["install", program, installDir]);
    const published = makeVersionPackage(made.secretKey, NEW_VERSION);
    newRelease = releaseRoutes(
      published,
      NEW_VERSION,
      path.join(published, "latest.json"),
    );
    const old = makeVersionPackage(made.secretKey, OLD_VERSION);
    downgrade = releaseRoutes(old, OLD_VERSION, makeDowngradeManifest(old));
    server = await startUpdateServer(made, newRelease);
  });
  after(() => {
    server?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  test('"No" leaves the installed program as it was', async () => {
    const before = snapshot(installDir);
    const asked = manifestRequests(server);
    const quillet = await startQuillet();
    try {
      await answerQuestion(server, asked, quillet.pid, "No");
      // The program keeps running its own version and never asks for the package.
      await delay(1000);
      assert.equal(
        await quillet.session.url(),
        "quillet://localhost/index.html",
      );
      assert.deepEqual(server.requested(), ["/downloads/latest.json"]);
      assert.deepEqual(snapshot(installDir), before);
      assert.equal(existsSync(restartReport), false);
    } finally {
      await quillet.stop().catch(() => {});
    }
  });

  test("a signed older release offered as a newer one is never installed", async () => {
    server.serve(downgrade);
    const before = snapshot(installDir);
    const asked = manifestRequests(server);
    const quillet = await startQuillet();
    try {
      await answerQuestion(server, asked, quillet.pid, "Yes", CLAIMED_VERSION);
      // The interface drops the failure; the same two commands from the document show it.
      const checked = await invokeInDocument(
        quillet.session,
        "update.check",
        {},
      );
      assert.equal(
        checked.ok?.version,
        CLAIMED_VERSION,
        JSON.stringify(checked),
      );
      const installed = await quillet.session.executeAsync(
        `const [rid, done] = arguments;
         const onEvent = new window.__QUILLET__.Channel();
         window.__QUILLET__.invoke("update.downloadAndInstall", { rid, onEvent }).then(
           () => done({ ok: null }), (error) => done({ error: String(error) }));`,
        [checked.ok.rid],
      );
      assert.deepEqual(installed, {
        error: `the update package is signed as version ${OLD_VERSION}, not as the offered ${CLAIMED_VERSION}`,
      });
      assert.ok(
        server
          .requested()
          .includes(`/downloads/quillet-${OLD_VERSION}-linux-x86_64.tar.gz`),
        "the package was never asked for",
      );
      assert.deepEqual(snapshot(installDir), before);
      assert.equal(existsSync(restartReport), false);
      assert.equal(
        await quillet.session.url(),
        "quillet://localhost/index.html",
      );
    } finally {
      await quillet.stop().catch(() => {});
      server.serve(newRelease);
    }
  });

  test('"Yes" installs the new version and restarts into it', async () => {
    const asked = manifestRequests(server);
    const quillet = await startQuillet();
    try {
      await answerQuestion(server, asked, quillet.pid, "Yes");
      for (
        let attempt = 0;
        attempt < 600 && !existsSync(restartReport);
        attempt++
      )
        await delay(100);
      assert.equal(
        existsSync(restartReport),
        true,
        "the new version never started",
      );
      assert.match(
        readFileSync(restartReport, "utf8"),
        new RegExp(`^${NEW_VERSION.replaceAll(".", "\\.")}( |$)`),
      );
      assert.equal(
        readFileSync(path.join(installDir, "quillet"), "utf8"),
        readFileSync(path.join(work, `program-${NEW_VERSION}`), "utf8"),
      );
      // The backup beside the install directory is gone.
      assert.deepEqual(readdirSync(path.dirname(installDir)), ["quillet"]);
    } finally {
      await quillet.stop().catch(() => {});
    }
  });
});
