// A certificate authority of its own and a server certificate for 127.0.0.1 signed by it, made
// with the real openssl tool: what a client that trusts only that authority needs to reach the
// update server on loopback over HTTPS.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";

const kEllipticKey = [
  "-newkey",
  "ec",
  "-pkeyopt",
  "ec_paramgen_curve:prime256v1",
  "-nodes",
];

/**
 * Writes `ca.pem`, `ca.key`, `server.pem` and `server.key` (valid `days` days) into `folder`;
 * returns the paths a server and its client are given.
 */
export function makeLoopbackCertificates(folder, { days, authority }) {
  const file = (name) => path.join(folder, name);
  const openssl = (args) =>
    execFileSync("openssl", args, { stdio: ["ignore", "pipe", "pipe"] });
  writeFileSync(
    file("server.ext"),
    "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n",
  );
  openssl([
    "req",
    "-x509",
    ...kEllipticKey,
    "-keyout",
    file("ca.key"),
    "-out",
    file("ca.pem"),
    "-days",
    String(days),
    "-subj",
    `/CN=${authority}`,
  ]);
  openssl([
    "req",
    ...kEllipticKey,
    "-keyout",
    file("server.key"),
    "-out",
    file("server.csr"),
    "-subj",
    "/CN=127.0.0.1",
  ]);
  openssl([
    "x509",
    "-req",
    "-in",
    file("server.csr"),
    "-CA",
    file("ca.pem"),
    "-CAkey",
    file("ca.key"),
    "-CAcreateserial",
    "-out",
    file("server.pem"),
    "-days",
    String(days),
    "-extfile",
    file("server.ext"),
  ]);
  return {
    caFile: file("ca.pem"),
    certFile: file("server.pem"),
    keyFile: file("server.key"),
  };
}
