// Installed into the interface's document before a send; measures every update a streamed
// chunk causes there. An update starts when the conversation is written (the store's change
// event) and ends once the document has been laid out again, forced two microtasks later, after
// the render Preact queued as a microtask when the store told its bindings. The interface writes
// a streamed answer at most once per frame, so one update may carry several chunks: the reads
// of the response body since the update before are kept with it. The gaps between animation
// frames from the first update on are kept as well, since they show any other work (the
// durable writes, the list's glide to its end) that holds frames back.
(() => {
  if (window.__chunkProbe) return;
  const probe = {
    /** Per update: [ms in all, ms of the forced layout, body reads it carried]. */
    updates: [],
    frameGaps: [],
    reads: 0,
    recording: true,
  };
  window.__chunkProbe = probe;

  const read = ReadableStreamDefaultReader.prototype.read;
  ReadableStreamDefaultReader.prototype.read = function (...args) {
    return read.apply(this, args).then((result) => {
      if (!result.done) probe.reads += 1;
      return result;
    });
  };

  let updating = false;
  window.addEventListener("local-storage", (event) => {
    if (event.detail?.key !== "messages" || updating || !probe.recording)
      return;
    updating = true;
    const start = performance.now();
    const reads = probe.reads;
    probe.reads = 0;
    queueMicrotask(() =>
      queueMicrotask(() => {
        const laying = performance.now();
        // Reading a layout value lays out the whole document now.
        void document.querySelector("[data-chat-box]")?.scrollHeight;
        const end = performance.now();
        updating = false;
        if (reads > 0) probe.updates.push([end - start, end - laying, reads]);
      }),
    );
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
