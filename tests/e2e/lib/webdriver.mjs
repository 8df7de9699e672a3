// A small W3C WebDriver client over fetch: just the endpoints the end-to-end tests use.

/** Raised when the driver answers with a WebDriver error. */
export class WebDriverError extends Error {
  constructor(error, message) {
    super(`${error}: ${message}`);
    this.error = error;
  }
}

async function request(url, method, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const payload = await response.json();
  if (!response.ok)
    throw new WebDriverError(payload.value?.error, payload.value?.message);
  return payload.value;
}

/** One WebDriver session. */
export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  /** Opens a session on the driver at `base` with the given capabilities. */
  static async create(base, capabilities) {
    const value = await request(`${base}/session`, "POST", { capabilities });
    return new Session(base, value.sessionId);
  }

  #call(method, path, body) {
    return request(`${this.base}/session/${this.id}${path}`, method, body);
  }

  /** The URL of the current top-level document. */
  url() {
    return this.#call("GET", "/url");
  }

  /** Navigates the top-level document to `url`. */
  navigate(url) {
    return this.#call("POST", "/url", { url });
  }

  /** Runs `script` (a function body) in the document and returns its result. */
  execute(script, args = []) {
    return this.#call("POST", "/execute/sync", { script, args });
  }

  /** Runs `script` with a callback as its last argument and returns what it passes. */
  executeAsync(script, args = []) {
    return this.#call("POST", "/execute/async", { script, args });
  }

  /** The window's position and size. */
  windowRect() {
    return this.#call("GET", "/window/rect");
  }

  /** Performs a sequence of input actions (W3C actions). */
  performActions(actions) {
    return this.#call("POST", "/actions", { actions });
  }

  /** Finds one element by CSS selector and returns its reference. */
  findElement(selector) {
    return this.#call("POST", "/element", {
      using: "css selector",
      value: selector,
    });
  }

  /** The page as the web view draws it, as PNG bytes. */
  async screenshot() {
    return Buffer.from(await this.#call("GET", "/screenshot"), "base64");
  }

  /** Ends the session, which ends the program. */
  async delete() {
    try {
      await request(`${this.base}/session/${this.id}`, "DELETE");
    } catch {
      // The program may already be gone, which ends the session too.
    }
  }
}
