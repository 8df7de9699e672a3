// What a failed end-to-end test leaves behind: a screenshot of the test display, and in the
// test output (all that CI shows) where it is, the page's visible text and the end of the
// program's standard error. Every file that starts the program through quillet.mjs gets it.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, beforeEach } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const run = promisify(execFile);
const repo = fileURLToPath(new URL("../../..", import.meta.url));

/** Where screenshots go: QUILLET_E2E_ARTIFACTS, else test-results/e2e of the checkout. */
export const artifactsDirectory =
  process.env.QUILLET_E2E_ARTIFACTS ?? path.join(repo, "test-results", "e2e");

const kStderrLines = 200;
const kVisibleTextChars = 4000;
// A look must never hang the clean-up of a test: a program stuck in a dialog or killed.
const kLookTimeoutMs = 8000;

/** The programs of this test file that a failure report may be about. */
const programs = new Set();
let scratch;
let looks = 0;

/**
 * Follows a program's output (passed on to our standard error, where it went before) and keeps
 * its last lines; returns the record that lookAt and the report read. Set `session` while the
 * program runs.
 */
export function trackProgram(...streams) {
  const program = { lines: [], session: null, look: null };
  for (const stream of streams) {
    let partial = "";
    stream.setEncoding("utf8");
    stream.on("data", (text) => {
      process.stderr.write(text);
      const lines = (partial + text).split("\n");
      partial = lines.pop();
      program.lines.push(...lines);
      if (program.lines.length > kStderrLines)
        program.lines.splice(0, program.lines.length - kStderrLines);
    });
    // A program that outlives its driver must not keep this test file's process alive.
    stream.unref?.();
  }
  programs.add(program);
  return program;
}

function withTimeout(promise, fallback) {
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(fallback()), kLookTimeoutMs);
  });
  return Promise.race([
    promise.catch((error) => fallback(error)),
    late,
  ]).finally(() => clearTimeout(timer));
}

/**
 * Notes what the program shows now: the page as the web view draws it, the whole test display
 * as a raw X dump (dialogs, window placement; turned into a PNG only if a report needs it),
 * and the page's visible text. The display dump shows the translucent window itself black:
 * without a compositing manager nothing blends it onto the screen.
 */
export async function lookAt(program) {
  scratch ??= mkdtempSync(path.join(tmpdir(), "quillet-e2e-looks-"));
  const dump = path.join(scratch, `${++looks}.xwd`);
  const { session } = program;
  const display = withTimeout(
    run("sh", ["-c", 'exec xwd -root -silent > "$1"', "xwd", dump]).then(
      () => dump,
    ),
    (error) => `no screenshot (${error?.message ?? "timed out"})`,
  );
  // One WebDriver command at a time: the driver answers a second one only after the first.
  const page = session
    ? await withTimeout(
        session.screenshot(),
        (error) => `no screenshot (${error?.message ?? "timed out"})`,
      )
    : "no screenshot (no session)";
  const text = session
    ? await withTimeout(
        session.execute(
          "return document.body ? document.body.innerText : '(no body)';",
        ),
        (error) => `(unreadable: ${error?.message ?? "timed out"})`,
      )
    : "(no session)";
  forgetLook(program);
  program.look = { display: await display, page, text, at: new Date() };
}

function forgetLook(program) {
  if (program.look?.display.endsWith(".xwd"))
    rmSync(program.look.display, { force: true });
  program.look = null;
}

async function savedDisplay(dump, name) {
  if (!dump.endsWith(".xwd")) return dump;
  mkdirSync(artifactsDirectory, { recursive: true });
  const file = path.join(artifactsDirectory, `${name}.png`);
  try {
    await run("convert", [`xwd:${dump}`, file]);
    return file;
  } catch (error) {
    return `no screenshot (${error.message})`;
  }
}

function savedPage(page, name) {
  if (!Buffer.isBuffer(page)) return page;
  mkdirSync(artifactsDirectory, { recursive: true });
  const file = path.join(artifactsDirectory, `${name}.png`);
  writeFileSync(file, page);
  return file;
}

function fileSafe(text) {
  return text.replace(/[^A-Za-z0-9._-]+/g, "-").slice(0, 100);
}

/**
 * Writes the report of a failed test `testName` about `concerned`, by default every program
 * the test may have used.
 */
export async function reportFailure(testName, concerned = [...programs]) {
  const stamp = new Date().toISOString().replace(/[:.]/g, "-");
  let index = 0;
  const out = [];
  for (const program of concerned) {
    if (program.session) await lookAt(program);
    // A program its test stopped before failing leaves its output only: a look taken at every
    // stop delays the next start enough to change what a kill test finds stored.
    program.look ??= {
      display: "none",
      page: "none",
      text: "(stopped)",
      at: new Date(),
    };
    index += 1;
    const name = `${stamp}-${fileSafe(testName)}-${index}`;
    const display = await savedDisplay(program.look.display, `${name}-display`);
    const page = savedPage(program.look.page, `${name}-page`);
    const tail = program.lines;
    out.push(
      `=== failed: ${testName} (program ${index}, ${program.session ? "running" : "stopped"} at ${program.look.at.toISOString()})`,
      `--- screenshot of the page: ${page}`,
      `--- screenshot of the test display: ${display}`,
      `--- visible text of the page:`,
      String(program.look.text).slice(0, kVisibleTextChars),
      `--- last ${tail.length} lines of the program's output:`,
      ...tail,
      `=== end of the report on ${testName}`,
    );
  }
  if (out.length) process.stderr.write(`${out.join("\n")}\n`);
  forgetStopped();
}

function forgetStopped() {
  for (const program of programs) {
    if (program.session) continue;
    forgetLook(program);
    programs.delete(program);
  }
}

// A program a suite stopped after its last test concerns no later test.
beforeEach(forgetStopped);
afterEach(async (context) => {
  if (context.passed) forgetStopped();
  else await reportFailure(context.fullName ?? context.name);
});

process.once("exit", () => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});
