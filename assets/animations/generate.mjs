// Writes the interface's two animations (Lottie JSON) beside this script:
//   node assets/animations/generate.mjs
// The shapes and their motion are described here as data, so that the artwork can be changed
// and reviewed as code rather than as an opaque export of a drawing program.
import { writeFileSync } from "node:fs";

const here = new URL(".", import.meta.url);

/** A colour "#rrggbb" as Lottie's [r, g, b, 1] in 0..1. */
const rgb = (hex) => [
  ...[1, 3, 5].map((at) => +(parseInt(hex.slice(at, at + 2), 16) / 255).toFixed(4)),
  1,
];
const still = (k) => ({ a: 0, k });
// Ease in and out between every two keyframes.
const easeInOut = { o: { x: [0.42], y: [0] }, i: { x: [0.58], y: [1] } };
/** An animated property from [frame, value] pairs; keyframe values are always arrays. */
const keyed = (...frames) => ({
  a: 1,
  k: frames.map(([t, value], index) => {
    const s = Array.isArray(value) ? value : [value];
    return index < frames.length - 1 ? { t, s, ...easeInOut } : { t, s };
  }),
});

const transform = ({ p = [0, 0], a = [0, 0], s = [100, 100], r = 0, o = 100 } = {}) => ({
  ty: "tr",
  p: Array.isArray(p) ? still(p) : p,
  a: still(a),
  s: Array.isArray(s) ? still(s) : s,
  r: typeof r === "number" ? still(r) : r,
  o: still(o),
  sk: still(0),
  sa: still(0),
});
const fill = (hex, opacity = 100) => ({ ty: "fl", c: still(rgb(hex)), o: still(opacity), r: 1 });
/** A linear gradient from `from` at `start` to `to` at `end` (points in the shape's space). */
const gradient = (from, to, start, end) => ({
  ty: "gf",
  o: still(100),
  r: 1,
  t: 1,
  s: still(start),
  e: still(end),
  g: { p: 2, k: still([0, ...rgb(from).slice(0, 3), 1, ...rgb(to).slice(0, 3)]) },
});
const rect = (size, radius, p = [0, 0]) => ({ ty: "rc", d: 1, s: still(size), p: still(p), r: still(radius) });
const ellipse = (size, p = [0, 0]) => ({ ty: "el", d: 1, s: still(size), p: still(p) });
const group = (nm, items, tr = {}) => ({ ty: "gr", nm, it: [...items, transform(tr)] });

const layerTransform = ({ p = [0, 0, 0], a = [0, 0, 0], s = [100, 100, 100], r = 0 } = {}) => ({
  o: still(100),
  r: typeof r === "number" ? still(r) : r,
  p: Array.isArray(p) ? still(p) : p,
  a: still(a),
  s: Array.isArray(s) ? still(s) : s,
});

function animation({ nm, fr, op, size, layers }) {
  return {
    v: "5.7.4",
    nm,
    fr,
    ip: 0,
    op,
    w: size[0],
    h: size[1],
    ddd: 0,
    assets: [],
    layers: layers.map((layer) => ({
      ddd: 0,
      sr: 1,
      ao: 0,
      ip: 0,
      op,
      st: 0,
      bm: 0,
      ...layer,
    })),
  };
}

// The robot: 825 units square, 3 s at 30 fps. Layers are listed top first.
const cx = 412.5;
const kLoop = 90;
const kTop = 45; // the body's highest point
const grey = { light: "#efefef", mid: "#e0e0e0", dark: "#d1d1d1" };

const robot = animation({
  nm: "Robot",
  fr: 30,
  op: kLoop,
  size: [825, 825],
  layers: [
    {
      ind: 5,
      ty: 4,
      nm: "Eyes",
      parent: 4,
      ks: layerTransform(),
      shapes: [-62, 62].map((dx, index) =>
        group(
          `Eye ${index + 1}`,
          [rect([46, 88], 23), fill("#68f472")],
          {
            p: [cx + dx, 262],
            // Shut at frame 41, open again at 46.
            s: keyed([0, [100, 100]], [37, [100, 100]], [41, [100, 0]], [46, [100, 100]], [kLoop, [100, 100]]),
          },
        ),
      ),
    },
    {
      ind: 6,
      ty: 4,
      nm: "Screen",
      parent: 4,
      ks: layerTransform(),
      shapes: [
        group("Glass", [rect([268, 170], 72), fill("#222222")], { p: [cx, 262] }),
        group("Bezel", [rect([300, 202], 86), fill("#3a3a3a")], { p: [cx, 262] }),
      ],
    },
    {
      ind: 4,
      ty: 4,
      nm: "Head",
      parent: 1,
      // Turns about the neck: tilts 9 degrees and dips as the body reaches its top.
      ks: layerTransform({
        a: [cx, 390, 0],
        p: keyed([0, [cx, 390, 0]], [kTop, [cx, 402, 0]], [kLoop, [cx, 390, 0]]),
        r: keyed([0, 0], [30, 9], [60, 0], [kLoop, 0]),
      }),
      shapes: [
        group("Antenna tip", [ellipse([34, 34]), fill(grey.dark)], { p: [cx, 88] }),
        group("Antenna", [rect([14, 50], 7), fill(grey.dark)], { p: [cx, 118] }),
        group(
          "Skull",
          [rect([400, 280], 118), gradient(grey.light, grey.dark, [0, -140], [0, 140])],
          { p: [cx, 265] },
        ),
      ],
    },
    {
      ind: 3,
      ty: 4,
      nm: "Ears",
      parent: 4,
      ks: layerTransform(),
      shapes: [-1, 1].map((side, index) =>
        group(
          `Ear ${index + 1}`,
          [rect([48, 112], 24, [side * 18, 0]), gradient(grey.mid, grey.dark, [0, -56], [0, 56])],
          {
            p: [cx + side * 196, 265],
            r: keyed([0, 0], [kTop, side * 12], [kLoop, 0]),
          },
        ),
      ),
    },
    {
      ind: 7,
      ty: 4,
      nm: "Body",
      parent: 1,
      ks: layerTransform(),
      shapes: [
        group("Belly light", [ellipse([40, 40]), fill(grey.dark)], { p: [cx, 540] }),
        group("Neck", [rect([110, 60], 20), fill(grey.dark)], { p: [cx, 400] }),
        group(
          "Torso",
          [rect([270, 230], 96), gradient(grey.light, grey.dark, [0, -115], [0, 115])],
          { p: [cx, 525] },
        ),
      ],
    },
    {
      ind: 2,
      ty: 4,
      nm: "Arms",
      parent: 1,
      ks: layerTransform(),
      // Each arm hangs from its shoulder and swings out as the body rises.
      shapes: [-1, 1].map((side, index) =>
        group(
          `Arm ${index + 1}`,
          [rect([58, 170], 29, [0, 70]), gradient(grey.mid, grey.dark, [0, -15], [0, 155])],
          {
            p: [cx + side * 150, 440],
            r: keyed([0, side * 6], [kTop, side * 22], [kLoop, side * 6]),
          },
        ),
      ),
    },
    {
      ind: 1,
      ty: 3,
      nm: "Rise",
      ks: layerTransform({
        p: keyed([0, [0, 0, 0]], [kTop, [0, -80, 0]], [kLoop, [0, 0, 0]]),
      }),
    },
    {
      ind: 8,
      ty: 4,
      nm: "Shadow",
      ks: layerTransform({
        a: [cx, 745, 0],
        p: [cx, 745, 0],
        s: keyed([0, [100, 100, 100]], [kTop, [108, 108, 100]], [kLoop, [100, 100, 100]]),
      }),
      shapes: [group("Shadow", [ellipse([330, 56]), fill("#c4c4c4", 60)], { p: [cx, 745] })],
    },
  ],
});

// The waiting dots: 256 units square, 40 frames at 29.97 fps. Each dot rises 40 units over 10
// frames and falls back over 10; each starts 5 frames after its left neighbour.
const dotColours = ["#e53935", "#1e88e5", "#43a047", "#fdd835", "#fb8c00"];
const dots = animation({
  nm: "Waiting",
  fr: 29.97,
  op: 40,
  size: [256, 256],
  layers: [
    {
      ind: 1,
      ty: 4,
      nm: "Dots",
      ks: layerTransform(),
      shapes: dotColours.map((colour, index) => {
        const x = 48.5 + 40 * index;
        const start = 5 * index;
        return group(`Dot ${index + 1}`, [ellipse([25, 25]), fill(colour)], {
          p: keyed([start, [x, 128]], [start + 10, [x, 88]], [start + 20, [x, 128]]),
        });
      }),
    },
  ],
});

for (const [name, data] of [
  ["robot.json", robot],
  ["waiting-dots.json", dots],
]) {
  writeFileSync(new URL(name, here), JSON.stringify(data) + "\n");
}
