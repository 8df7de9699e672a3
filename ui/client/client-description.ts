// The six headers that describe the client and where it runs. They are worked out once per
// process: the environment does not change while the program runs.

import { CLIENT_LIBRARY } from "./limits";

/** What the environment tells about itself; every field may be missing. */
export interface EnvironmentProbe {
  /** `process.versions.node` when running under Node. */
  nodeVersion?: string;
  /** `process.platform` under Node. */
  platform?: string;
  /** `process.arch` under Node. */
  arch?: string;
  /** `navigator.userAgent` in a web view or browser. */
  userAgent?: string;
}

const UNKNOWN = "unknown";
const UNKNOWN_OS = "Unknown";

const NODE_PLATFORMS: Readonly<Record<string, string>> = {
  darwin: "MacOS",
  linux: "Linux",
  win32: "Windows",
  freebsd: "FreeBSD",
  openbsd: "OpenBSD",
  android: "Android",
};

const NODE_ARCHES: Readonly<Record<string, string>> = {
  x64: "x64",
  arm64: "arm64",
  ia32: "x32",
  arm: "arm",
};

/** First match wins; order matters where one product token contains another's. */
const AGENT_RUNTIMES: ReadonlyArray<readonly [string, RegExp]> = [
  ["edge", /Edg\/(\d+(?:\.\d+)*)/],
  ["chrome", /Chrome\/(\d+(?:\.\d+)*)/],
  ["firefox", /Firefox\/(\d+(?:\.\d+)*)/],
  ["safari", /Version\/(\d+(?:\.\d+)*).*Safari\//],
  ["webkit", /AppleWebKit\/(\d+(?:\.\d+)*)/],
];

const AGENT_SYSTEMS: ReadonlyArray<readonly [string, RegExp]> = [
  ["Android", /Android/],
  ["iOS", /iPhone|iPad|iPod/],
  ["MacOS", /Macintosh|Mac OS X/],
  ["Windows", /Windows/],
  ["FreeBSD", /FreeBSD/],
  ["Linux", /Linux|X11/],
];

const AGENT_ARCHES: ReadonlyArray<readonly [string, RegExp]> = [
  ["x64", /x86_64|x64|Win64|WOW64|amd64/i],
  ["arm64", /aarch64|arm64/i],
  ["x32", /i[3-6]86/],
];

function firstMatch(
  table: ReadonlyArray<readonly [string, RegExp]>,
  text: string,
) {
  for (const [name, pattern] of table) {
    const match = pattern.exec(text);
    if (match) return { name, version: match[1] };
  }
  return undefined;
}

/** Describes the client and its environment; anything undeterminable is "unknown" ("Unknown"
 * for the operating system). */
export function describeEnvironment(
  probe: EnvironmentProbe,
): Record<string, string> {
  let os = UNKNOWN_OS;
  let arch = UNKNOWN;
  let runtime = UNKNOWN;
  let runtimeVersion = UNKNOWN;
  if (probe.nodeVersion !== undefined) {
    os = NODE_PLATFORMS[probe.platform ?? ""] ?? UNKNOWN_OS;
    arch = NODE_ARCHES[probe.arch ?? ""] ?? UNKNOWN;
    runtime = "node";
    runtimeVersion = probe.nodeVersion;
  } else if (probe.userAgent !== undefined) {
    os = firstMatch(AGENT_SYSTEMS, probe.userAgent)?.name ?? UNKNOWN_OS;
    arch = firstMatch(AGENT_ARCHES, probe.userAgent)?.name ?? UNKNOWN;
    const found = firstMatch(AGENT_RUNTIMES, probe.userAgent);
    if (found) {
      runtime = `browser:${found.name}`;
      runtimeVersion = found.version ?? UNKNOWN;
    }
  }
  return {
    "x-quillet-lang": CLIENT_LIBRARY.language,
    "x-quillet-package-version": CLIENT_LIBRARY.version,
    "x-quillet-os": os,
    "x-quillet-arch": arch,
    "x-quillet-runtime": runtime,
    "x-quillet-runtime-version": runtimeVersion,
  };
}

function probeGlobals(): EnvironmentProbe {
  const nodeProcess = globalThis.process;
  if (nodeProcess?.versions?.node !== undefined) {
    return {
      nodeVersion: `v${nodeProcess.versions.node}`,
      platform: nodeProcess.platform,
      arch: nodeProcess.arch,
    };
  }
  const agent = globalThis.navigator?.userAgent;
  return agent === undefined ? {} : { userAgent: agent };
}

let cached: Readonly<Record<string, string>> | undefined;

/** The description headers of this process, worked out at the first call and reused after. */
export function clientDescriptionHeaders(): Readonly<Record<string, string>> {
  cached ??= Object.freeze(describeEnvironment(probeGlobals()));
  return cached;
}
