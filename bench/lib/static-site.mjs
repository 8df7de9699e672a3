// A built page served on loopback for a browser to load, as the program's own scheme serves it.
import { readFile } from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".woff2": "font/woff2",
};

/**
 * Serves the files of `folder` (index.html at the root) on a free loopback port, each answer
 * with `headers` besides its type; resolves to the listening server.
 */
export async function serveFolder(folder, headers = {}) {
  const server = createServer(async (request, response) => {
    // Normalised as an absolute path first, so that no `..` climbs out of the folder.
    const name = path
      .normalize(new URL(request.url, "http://localhost").pathname)
      .replace(/^\/+/, "");
    const file = path.join(folder, name || "index.html");
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        "content-type": TYPES[path.extname(file)] ?? "application/octet-stream",
        ...headers,
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}
