// The host's bridge for the interface in Chromium, installed before the document's scripts:
// the stored values and the API key from `window.__benchSeed`, and writes taken and dropped,
// so that the host's side costs the document nothing more than a call, as in the program.
(() => {
  const seed = window.__benchSeed;
  const answers = {
    "store.load": () => ({ ...seed.values }),
    "credentials.get": () => seed.token,
    "update.check": () => ({
      rid: null,
      available: false,
      currentVersion: "1.1.3",
      version: "1.1.3",
      date: null,
      body: null,
    }),
  };
  window.__QUILLET__ = {
    invoke: (name, args = {}) => Promise.resolve(answers[name]?.(args) ?? null),
    Channel: class {
      onmessage = () => {};
    },
    metadata: {
      currentWindow: { label: "main" },
      windows: [{ label: "main" }],
    },
  };
})();
