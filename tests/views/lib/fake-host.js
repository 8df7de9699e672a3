// A stand-in for the host's injected bridge, installed before the document's own scripts.
// It answers the store, credential, window, link and update commands the interface issues and
// records every call in `window.__hostCalls`. The seed (`window.__hostSeed`, set by an earlier
// init script) gives the stored value texts and the API key; `noKeyring` makes the credential
// commands fail as they do without a Secret Service.
(() => {
  const seed = window.__hostSeed ?? {};
  const values = { ...(seed.values ?? {}) };
  let token = seed.token ?? null;
  const calls = [];
  window.__hostCalls = calls;
  window.__hostValues = values;

  const answers = {
    "store.load": () => ({ ...values }),
    "store.set": ({ key, value }) => {
      if (value === null) delete values[key];
      else values[key] = value;
      return null;
    },
    "store.splice": ({ start, deleteCount, entries }) => {
      const rows = JSON.parse(values.messages ?? "[]");
      rows.splice(
        start,
        deleteCount,
        ...entries.map((text) => JSON.parse(text)),
      );
      values.messages = JSON.stringify(rows);
      return null;
    },
    "credentials.get": () => {
      if (seed.noKeyring)
        throw "cannot read the credential store (Secret Service): not provided";
      return token;
    },
    "credentials.set": ({ value }) => {
      if (seed.noKeyring)
        throw "cannot write the credential store (Secret Service): not provided";
      token = value;
      return null;
    },
    "update.check": () => ({
      rid: null,
      available: false,
      currentVersion: "1.1.3",
      version: "1.1.3",
      date: null,
      body: null,
    }),
  };

  class Channel {
    onmessage = () => {};
  }

  window.__QUILLET__ = {
    invoke(name, args = {}) {
      calls.push({ name, args: JSON.parse(JSON.stringify(args)) });
      const answer = answers[name];
      try {
        return Promise.resolve(answer ? answer(args) : null);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    Channel,
    metadata: {
      currentWindow: { label: "main" },
      windows: [{ label: "main" }],
    },
  };
})();
