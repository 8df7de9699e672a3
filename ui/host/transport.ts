// A `fetch` over the host's transport. The web view's own `fetch` treats the chat service as a
// cross-origin peer: it hides response headers the service does not expose, fails on error pages
// without CORS headers, needs a preflight that local servers refuse, and owns `Content-Length`
// and `User-Agent`. The host sends the request as given and hands back the head unfiltered and
// the body as it arrives, in frames, through a reserved path of the document's own origin.

import {
  encodeEnvelope,
  FrameReader,
  type TransportHead,
} from "./transport-frames";

/** The reserved path of the document origin that the host answers with the transport. */
export const TRANSPORT_PATH = "/__quillet__/fetch";

/** The reserved path on which the document acknowledges what it has read of an answer. */
const ACKNOWLEDGE_PATH = "/__quillet__/ack";

/** The scheme the host serves the interface document from. */
const HOST_PROTOCOL = "quillet:";

const TARGET_PROTOCOLS: ReadonlySet<string> = new Set(["http:", "https:"]);

/** Statuses whose responses never have a body, as fetch defines them. */
const NULL_BODY_STATUSES: ReadonlySet<number> = new Set([
  101, 103, 204, 205, 304,
]);

/** The statuses a `Response` can carry. */
const RESPONSE_STATUS = { min: 200, max: 599 } as const;

/** A field name: an HTTP token. */
const HEADER_NAME = /^[!#$%&'*+\-.^_`|~0-9A-Za-z]+$/;
/** What a field value may hold once trimmed: no NUL, CR or LF, and only byte-sized characters. */
const HEADER_VALUE = /^[^\0\r\n\u0100-\uffff]*$/;
/** The whitespace fetch trims from both ends of a value. */
const HTTP_WHITESPACE = /^[\t\n\r ]+|[\t\n\r ]+$/g;
/** A reason phrase a `Response` accepts. */
const STATUS_TEXT = /^[\t\x20-\x7e\x80-\xff]*$/;

/** Whether this document is served by the host, which then answers the reserved path. */
export function servedByHost(): boolean {
  return globalThis.location?.protocol === HOST_PROTOCOL;
}

/** Sends `url` through the host transport; resolves when the response head has arrived, with a
 * `Response` whose body streams as the server sends it. Rejects with a `TypeError` when the
 * request cannot be sent or no head arrives, and with the signal's reason on abort. A body cut
 * off before its end errors the body stream. */
export async function hostFetch(
  url: string | URL,
  init: RequestInit = {},
): Promise<Response> {
  init.signal?.throwIfAborted();
  const target = new URL(url);
  if (!TARGET_PROTOCOLS.has(target.protocol))
    throw new TypeError(
      `Only http and https addresses can be fetched, not ${target.protocol}`,
    );
  const method = (init.method ?? "GET").toUpperCase();
  const headers = requestHeaders(init.headers);
  const body = await bodyBytes(init.body);
  const envelope = encodeEnvelope({ url: target.href, method, headers }, body);
  const answer = await globalThis.fetch(
    new URL(TRANSPORT_PATH, globalThis.location.origin),
    { method: "POST", body: envelope, signal: init.signal, cache: "no-store" },
  );
  if (!answer.ok || !answer.body)
    throw new TypeError("The host transport did not answer");
  let exchange: number | undefined;
  const frames = new FrameReader(answer.body.getReader(), (consumed) => {
    if (exchange !== undefined) acknowledge(exchange, consumed);
  });
  const first = await frames.next();
  if (first?.kind === "failure") throw new TypeError(first.message);
  if (first?.kind !== "head")
    throw new TypeError("The host transport's answer has no head");
  exchange = first.head.id;
  return responseOf(first.head, frames, method);
}

/** Tells the host that the first `consumed` bytes of answer `exchange` have been read, so that
 * it hands over more. Not tied to the request's signal: a late acknowledgement is ignored. */
function acknowledge(exchange: number, consumed: number): void {
  const url = new URL(
    `${ACKNOWLEDGE_PATH}?id=${exchange}&bytes=${consumed}`,
    globalThis.location.origin,
  );
  globalThis
    .fetch(url, { method: "POST", cache: "no-store" })
    .then((reply) => reply.body?.cancel())
    .catch(() => {
      // The answer is over or the page is going away; nothing waits for this one.
    });
}

/** The headers as fetch would send them: names in lower case, values trimmed, duplicates
 * joined. Refuses a header that could not stand on its own line, naming it but never showing
 * its value. */
function requestHeaders(init: HeadersInit | undefined): [string, string][] {
  const entries: [string, string][] =
    init === undefined
      ? []
      : init instanceof Headers || Array.isArray(init)
        ? [...(init as Iterable<[string, string]>)]
        : Object.entries(init);
  const checked = entries.map(([name, value]): [string, string] => {
    const trimmed = String(value).replace(HTTP_WHITESPACE, "");
    if (!HEADER_NAME.test(name))
      throw new TypeError(`${JSON.stringify(name)} is not a valid header name`);
    if (!HEADER_VALUE.test(trimmed))
      throw new TypeError(
        `The value of the header ${name} contains a line break or a character that cannot be sent`,
      );
    return [name, trimmed];
  });
  return [...new Headers(checked)];
}

async function bodyBytes(
  body: BodyInit | null | undefined,
): Promise<Uint8Array> {
  if (body === null || body === undefined) return new Uint8Array(0);
  if (body instanceof Uint8Array) return body;
  return new Uint8Array(await new Response(body).arrayBuffer());
}

function responseOf(
  head: TransportHead,
  frames: FrameReader,
  method: string,
): Response {
  if (head.status < RESPONSE_STATUS.min || head.status > RESPONSE_STATUS.max) {
    void frames.cancel();
    throw new TypeError(
      `The server answered with status ${head.status}, which fetch cannot represent`,
    );
  }
  const withoutBody = NULL_BODY_STATUSES.has(head.status) || method === "HEAD";
  if (withoutBody) void frames.cancel();
  const response = new Response(withoutBody ? null : bodyStream(frames), {
    status: head.status,
    statusText: STATUS_TEXT.test(head.statusText) ? head.statusText : "",
    headers: responseHeaders(head.headers),
  });
  Object.defineProperties(response, {
    url: { value: head.url },
    redirected: { value: head.redirected },
  });
  return response;
}

/** Response headers as a browser keeps them: one it cannot represent is left out. */
function responseHeaders(pairs: [string, string][]): Headers {
  const headers = new Headers();
  for (const [name, value] of pairs) {
    try {
      headers.append(name, value);
    } catch {
      // not representable in fetch
    }
  }
  return headers;
}

/** The body as it arrives, decoded from frames only when the reader asks; cancelling it
 * cancels the request on the host and closes its connection. */
function bodyStream(frames: FrameReader): ReadableStream<Uint8Array> {
  return new ReadableStream<Uint8Array>(
    {
      async pull(controller) {
        const frame = await frames.next();
        if (frame?.kind === "data") controller.enqueue(frame.bytes);
        else if (frame?.kind === "end") controller.close();
        else if (frame?.kind === "failure")
          controller.error(new TypeError(frame.message));
        else
          controller.error(
            new TypeError(
              "The host transport's answer ended before the body did",
            ),
          );
      },
      cancel(reason) {
        return frames.cancel(reason);
      },
    },
    { highWaterMark: 0 },
  );
}
