// What a person saw, from the watcher's lines and the times the chunks were written.

const FRAME_MS = 1000 / 60;
/** Looks closer than this belong to one frame (a frame may reach the screen in pieces). */
const SAME_FRAME_NS = 4_000_000n;

const ms = (ns) => Number(ns) / 1e6;

/** The value below which `share` of `list` lies. */
export function quantile(list, share) {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
}

/**
 * Frames shown per second between the first chunk's write and the last one's; chunk-to-screen
 * latency per chunk (the first look whose marker count includes it, less its write time; a
 * chunk never shown counts as the time to the end of the watch); key-to-screen latency of each
 * key typed meanwhile.
 */
export function screenFigures(sent, { looks, keys, echoes, misses }, watchEnd) {
  const first = sent[0];
  const last = sent[sent.length - 1];
  let frames = 0;
  let previous = null;
  for (const [at] of looks) {
    if (at < first || at > last) continue;
    if (previous === null || at - previous > SAME_FRAME_NS) frames += 1;
    previous = at;
  }
  const fps = frames / (ms(last - first) / 1000);

  const chunkMs = [];
  let look = 0;
  for (let index = 0; index < sent.length; index++) {
    while (look < looks.length && !(looks[look][1] >= index + 1)) look += 1;
    // Looks are in time order and counts only grow, so the search goes on from here.
    const shownAt = look < looks.length ? looks[look][0] : watchEnd;
    chunkMs.push(Math.max(0, ms(shownAt - sent[index])));
  }
  const shownChunks = chunkMs.length;
  const within = (limit) =>
    chunkMs.filter((value) => value <= limit).length / shownChunks;

  const keyMs = [];
  for (let index = 0; index < keys.length; index++) {
    if (keys[index] < first || keys[index] > last) continue;
    const echo = echoes.find(
      (at) =>
        at >= keys[index] && (index + 1 >= keys.length || at < keys[index + 1]),
    );
    if (echo !== undefined) keyMs.push(ms(echo - keys[index]));
  }
  return {
    fps,
    chunkMedianMs: quantile(chunkMs, 0.5),
    chunkP95Ms: quantile(chunkMs, 0.95),
    withinOne: within(FRAME_MS),
    withinTwo: within(2 * FRAME_MS),
    keyMs,
    keysUnechoed: misses,
  };
}
