// Installed into the interface's document before a send; measures every update a streamed
// chunk causes there. An update starts when a read of a response body resolves (the chunk has
// reached the document) and ends once the document has been laid out again, forced in the task
// after that read: in between run the stream's decoding, the send flow's change of the
// conversation, the store's write and its bindings, and the views' render (Preact renders in a
// microtask of the same task). Chunks that arrive while the document is still busy are read
// one after another in the same task, so one update may cover several conversation writes;
// updates that wrote none are left out. The gaps
// between animation frames from the first update on are kept as well, since they show any
// other work (the durable writes, the list's glide to its end) that holds frames back.
(() => {
  if (window.__chunkProbe) return;
  const probe = {
    /** Per update: [ms in all, ms of the forced layout, conversation writes it covered]. */
    updates: [],
    frameGaps: [],
    start: null,
    writes: 0,
    recording: true,
  };
  window.__chunkProbe = probe;

  const finish = () => {
    const laying = performance.now();
    // Reading a layout value lays out the whole document now.
    void document.querySelector("[data-chat-box]")?.scrollHeight;
    const end = performance.now();
    if (probe.writes > 0 && probe.recording)
      probe.updates.push([end - probe.start, end - laying, probe.writes]);
    probe.start = null;
    probe.writes = 0;
  };

  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function (...args) {
    return read.apply(this, args).then((result) => {
      if (probe.start === null) {
        probe.start = performance.now();
        // Not a MessageChannel: WebKit carries its messages through another process.
        setTimeout(finish);
      }
      return result;
    });
  };
  window.addEventListener("local-storage", (event) => {
    if (event.detail?.key === "messages" && probe.start !== null)
      probe.writes += 1;
  });

  let lastFrame = null;
  const frame = (now) => {
    if (lastFrame !== null && probe.recording && probe.updates.length > 0)
      probe.frameGaps.push(now - lastFrame);
    lastFrame = now;
    if (probe.recording) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
})();
