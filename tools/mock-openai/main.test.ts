// The command line prints its options, not a stack trace, for --help and for what it cannot take.

import { spawnSync } from "node:child_process";
import { describe, expect, it } from "vitest";

const run = (...args: string[]) =>
  spawnSync(process.execPath, ["tools/mock-openai/main.js", ...args], {
    encoding: "utf8",
    timeout: 10_000,
  });

describe("mock-server command line", () => {
  it("--help prints the options and exits 0", () => {
    const { status, stdout } = run("--help");
    expect(status).toBe(0);
    expect(stdout).toMatch(/--port N/);
    expect(stdout).toMatch(/--no-cors/);
  });

  it.each([
    [["--bogus"], /Unknown option '--bogus'/],
    [["--port", "http"], /--port takes a port number/],
    [["--port", "70000"], /--port takes a port number/],
    [["--delay=-1"], /--delay takes milliseconds/],
    [["--models", " , "], /--models takes model ids/],
  ])("%j: says what is wrong, prints the options, exits 2", (args, reason) => {
    const { status, stderr } = run(...args);
    expect(status).toBe(2);
    expect(stderr).toMatch(reason);
    expect(stderr).toMatch(/Options:/);
    expect(stderr).not.toMatch(/at .*\.js:\d+/);
  });
});
