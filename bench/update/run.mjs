// The host memory of one update download: a signed package of --mib MiB (random bytes, 256 by
// default) served by tools/update-server over HTTPS on loopback, fetched and verified by
// update_download_memory, which prints its memory after each step. Build first, then:
//   node bench/update/run.mjs [--build build] [--mib 256]
import { execFileSync, spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import {
  openSync,
  closeSync,
  readFileSync,
  writeFileSync,
  writeSync,
} from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileURLToPath } from "node:url";

import { makeLoopbackCertificates } from "../../tools/update-server/loopback-certificates.mjs";
import { beginRun } from "../lib/run-facts.mjs";
import { scratchFolder } from "../lib/scratch-folder.mjs";

const runFacts = beginRun();
const repo = fileURLToPath(new URL("../..", import.meta.url));
const { values: options } = parseArgs({
  options: {
    build: { type: "string", default: "build" },
    mib: { type: "string", default: "256" },
  },
});
const MIB = 1024 * 1024;
const work = scratchFolder("quillet-update-bench-");
const file = (name) => path.join(work, name);
const run = (command, args) =>
  execFileSync(command, args, { stdio: ["ignore", "pipe", "pipe"] });

function makeSignedPackage(mib) {
  const descriptor = openSync(file("package.tar.gz"), "w");
  for (let written = 0; written < mib; written += 1)
    writeSync(descriptor, randomBytes(MIB));
  closeSync(descriptor);
  run("minisign", ["-G", "-W", "-p", file("key.pub"), "-s", file("key.sec")]);
  run("minisign", ["-S", "-s", file("key.sec"), "-m", file("package.tar.gz")]);
  return {
    signature: readFileSync(file("package.tar.gz.minisig")).toString("base64"),
    pubkey: readFileSync(file("key.pub")).toString("base64"),
  };
}

async function startServer() {
  writeFileSync(
    file("routes.json"),
    JSON.stringify({ "/package.tar.gz": { bodyFile: file("package.tar.gz") } }),
  );
  const server = spawn(
    "node",
    [
      path.join(repo, "tools/update-server/server.mjs"),
      "--cert",
      file("server.pem"),
      "--key",
      file("server.key"),
      "--routes",
      file("routes.json"),
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const [line] = await new Promise((resolve, reject) => {
    server.stdout.once("data", (data) => resolve(String(data).split("\n")));
    server.once("exit", (code) =>
      reject(new Error(`update server exited with ${code}`)),
    );
  });
  return { server, port: JSON.parse(line).port };
}

const mib = Number(options.mib);
makeLoopbackCertificates(work, { days: 1, authority: "Quillet bench CA" });
const { signature, pubkey } = makeSignedPackage(mib);
const { server, port } = await startServer();
try {
  const report = JSON.parse(
    run(path.resolve(options.build, "bench/update_download_memory"), [
      `https://127.0.0.1:${port}/package.tar.gz`,
      file("ca.pem"),
      signature,
      pubkey,
    ]).toString(),
  );
  const mb = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
  console.log(
    `package: ${mib} MiB, ${report.seconds.toFixed(2)} s, ` +
      `${report.progressEvents} Progress events`,
  );
  for (const step of ["atStart", "downloaded", "verified"]) {
    const { VmHWM, RssAnon, RssFile } = report[step];
    console.log(
      `${step.padEnd(10)} peak ${mb(VmHWM)}, anonymous ${mb(RssAnon)}, ` +
        `mapped from files ${mb(RssFile)}`,
    );
  }
  console.log(runFacts.describe());
} finally {
  server.kill();
}
