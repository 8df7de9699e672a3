// The screen benchmark's tables: every subject's figures per round, then the program against
// the targets, set by floor B (the Markdown view in a bare window) of the same rounds.
import { quantile } from "./screen-figures.mjs";

const FRAME_MS = 1000 / 60;
const NAMES = {
  plain: "floor A: plain text, bare WebKitGTK",
  markdown: "floor B: the Markdown view, no shadow",
  peer: "peer: react-markdown + remark-gfm, whole text",
  program: "the program, nothing stored",
  stored: "the program, 1,000 stored messages",
};

const mean = (list) =>
  list.reduce((sum, value) => sum + value, 0) / list.length;
const percent = (share) => `${Math.round(share * 100)} %`;
const ms = (value) => value.toFixed(0);

function keys(rounds) {
  const all = rounds.flatMap((figures) => figures.keyMs);
  return {
    median: quantile(all, 0.5),
    max: Math.max(...all),
    count: all.length,
  };
}

export function reportTables(results) {
  const lines = [
    "\n| subject | round | frames/s shown | chunk → screen median / p95 | within one / two frames | key → screen median / max (keys) |",
    "|---|---:|---:|---:|---:|---:|",
  ];
  for (const [subject, rounds] of Object.entries(results)) {
    rounds.forEach((f, index) => {
      const typed = keys([f]);
      const unechoed = f.keysUnechoed ? `, ${f.keysUnechoed} never shown` : "";
      lines.push(
        `| ${NAMES[subject]} | ${index + 1} | ${f.fps.toFixed(1)} | ${ms(f.chunkMedianMs)} / ${ms(f.chunkP95Ms)} ms | ${percent(f.withinOne)} / ${percent(f.withinTwo)} | ${ms(typed.median)} / ${ms(typed.max)} ms (${typed.count}${unechoed}) |`,
      );
    });
  }
  const floor = results.markdown;
  const measured = ["program", "stored"].filter((subject) => results[subject]);
  if (!floor || measured.length === 0) return lines.join("\n");

  const floorFps = mean(floor.map((f) => f.fps));
  const floorKey = keys(floor).median;
  lines.push(
    "",
    `Targets against floor B (${floorFps.toFixed(1)} frames/s, key → screen median ${ms(floorKey)} ms, over all rounds):`,
    "",
    "| subject | frames/s ≥ 0.9× floor B | chunk p95 ≤ 2 frames (33 ms) | key median ≤ 1.5× floor B |",
    "|---|---|---|---|",
  );
  const verdict = (met, text) => `${met ? "met" : "missed"}: ${text}`;
  for (const subject of measured) {
    const rounds = results[subject];
    const fps = mean(rounds.map((f) => f.fps));
    const p95 = Math.max(...rounds.map((f) => f.chunkP95Ms));
    const key = keys(rounds).median;
    lines.push(
      `| ${NAMES[subject]} | ${verdict(fps >= 0.9 * floorFps, `${(fps / floorFps).toFixed(2)}×`)} | ${verdict(p95 <= 2 * FRAME_MS, `worst round ${ms(p95)} ms`)} | ${verdict(key <= 1.5 * floorKey, `${(key / floorKey).toFixed(2)}×`)} |`,
    );
  }
  return lines.join("\n");
}
