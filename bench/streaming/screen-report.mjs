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

/** One row per subject; where there are several rounds, each cell lists them in order. */
export function reportTables(results) {
  const lines = [
    "\n| subject | frames/s shown | chunk → screen median / p95, ms | within one / two frames | key → screen median / worst, ms |",
    "|---|---:|---:|---:|---:|",
  ];
  for (const [subject, rounds] of Object.entries(results)) {
    const each = (cell) => rounds.map(cell).join(", ");
    lines.push(
      `| ${NAMES[subject]} | ${each((f) => f.fps.toFixed(1))} | ${each((f) => `${ms(f.chunkMedianMs)} / ${ms(f.chunkP95Ms)}`)} | ${each((f) => `${percent(f.withinOne)} / ${percent(f.withinTwo)}`)} | ${each(
        (f) => {
          const typed = keys([f]);
          const unechoed = f.keysUnechoed
            ? ` (${f.keysUnechoed} of ${typed.count + f.keysUnechoed} never shown)`
            : "";
          return `${ms(typed.median)} / ${ms(typed.max)}${unechoed}`;
        },
      )} |`,
    );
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
