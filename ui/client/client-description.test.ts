import { describe, expect, it } from "vitest";
import {
  clientDescriptionHeaders,
  describeEnvironment,
} from "./client-description";

const WEBKITGTK =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
const CHROMIUM =
  "Mozilla/5.0 (X11; Linux aarch64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
const BARE_WEBKIT =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";

describe("describeEnvironment", () => {
  it.each<
    [
      string,
      Parameters<typeof describeEnvironment>[0],
      [string, string, string, string],
    ]
  >([
    [
      "Node",
      { nodeVersion: "v20.1.0", platform: "linux", arch: "x64" },
      ["Linux", "x64", "node", "v20.1.0"],
    ],
    [
      "Node on an unlisted system",
      { nodeVersion: "v20.1.0", platform: "aix", arch: "ppc64" },
      ["Unknown", "unknown", "node", "v20.1.0"],
    ],
    [
      "the WebKitGTK web view",
      { userAgent: WEBKITGTK },
      ["Linux", "x64", "browser:safari", "17.0"],
    ],
    [
      "Chromium on ARM",
      { userAgent: CHROMIUM },
      ["Linux", "arm64", "browser:chrome", "120.0.0.0"],
    ],
    [
      "a web view without a browser version",
      { userAgent: BARE_WEBKIT },
      ["MacOS", "unknown", "browser:webkit", "605.1.15"],
    ],
    ["nothing known", {}, ["Unknown", "unknown", "unknown", "unknown"]],
  ])("%s", (_label, probe, [os, arch, runtime, version]) => {
    expect(describeEnvironment(probe)).toEqual({
      "x-quillet-lang": "js",
      "x-quillet-package-version": expect.stringMatching(/^\d+\.\d+\.\d+$/),
      "x-quillet-os": os,
      "x-quillet-arch": arch,
      "x-quillet-runtime": runtime,
      "x-quillet-runtime-version": version,
    });
  });

  it("is worked out once and reused", () => {
    expect(clientDescriptionHeaders()).toBe(clientDescriptionHeaders());
    expect(clientDescriptionHeaders()["x-quillet-runtime"]).toBe("node");
  });
});
