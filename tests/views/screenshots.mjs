// Pictures of the interface in both appearances, for a person to look at:
//   node tests/views/run.mjs tests/views/screenshots.mjs
// They land in test-results/views/ (not kept in git).
import { mkdir } from "node:fs/promises";

import { conversation, entry, startBrowser } from "./lib/browser.mjs";

const out = "test-results/views";
await mkdir(out, { recursive: true });

const t0 = Date.UTC(2024, 4, 2, 14, 30);
const greeting = entry(t0, "assistant", "Hello! How can I assist you?", {
  model: "none",
});
const question = entry(
  t0 + 60_000,
  "user",
  "How do I read a file line by line in Python?\nA short example, please.",
  {
    tokenCount: 27,
    tokenCost: 0.000027,
  },
);
const streamed = entry(
  t0 + 60_001,
  "assistant",
  [
    "Use a `with` block, so the file is closed for you:",
    '```python\nwith open("notes.txt", encoding="utf-8") as notes:\n    for number, line in enumerate(notes, 1):\n        print(number, line.rstrip())\n```',
    "| Mode | Meaning |\n|:-----|:-------:|\n| `r` | read (default) |\n| `rb` | read bytes |",
    "- **Memory**: one line at a time\n- **Encoding**: say it explicitly\n- Large files work the same way",
  ].join("\n\n"),
  { state: "chunk" },
);
const failed = entry(t0 + 120_000, "user", "And in Rust?", {
  tokenCount: 160,
  tokenCost: 0.00016,
});
const error = entry(t0 + 120_001, "assistant", "", {
  state: "error",
  status:
    "Incorrect API key provided: sk-abc12***. You can find your API key at https://platform.openai.com/account/api-keys.",
});
const stats = {
  stats: JSON.stringify({ token: 187, cost: 0.000187 }),
  model: '"gpt-4"',
};

const scenes = {
  "first-start": { seed: {}, act: async () => {} },
  "streamed-answer": {
    seed: conversation([greeting, question, streamed], stats),
    act: async () => {},
  },
  "error-entry": {
    seed: conversation(
      [
        greeting,
        question,
        { ...streamed, state: "done", tokenCount: 98, tokenCost: 0.000196 },
        failed,
        error,
      ],
      stats,
    ),
    act: async () => {},
  },
  "model-list": {
    seed: conversation([greeting], stats),
    act: (page) => page.click("[data-model-menu]"),
  },
  "temperature-panel": {
    seed: conversation([greeting], { ...stats, temperature: "0.7" }),
    act: async (page) => {
      const at = await page.$eval('button[aria-label="Temperature"]', (b) =>
        b.getBoundingClientRect().toJSON(),
      );
      await page.mouse.click(at.left + 8, at.top + 8);
    },
  },
  "settings-dialog": {
    seed: conversation(
      [greeting, question, { ...streamed, state: "done" }],
      stats,
    ),
    act: (page) => page.click("[data-open-settings]"),
  },
  "context-menu": {
    seed: conversation([greeting, question], stats),
    act: async (page) => {
      const at = await page.$eval('[data-role="user"] [data-entry-text]', (b) =>
        b.getBoundingClientRect().toJSON(),
      );
      await page.mouse.click(at.left + 40, at.top + 20, { button: "right" });
    },
  },
};

const browser = await startBrowser();
try {
  for (const colorScheme of ["light", "dark"])
    for (const [name, { seed, act }] of Object.entries(scenes)) {
      const page = await browser.open(seed, { colorScheme });
      await page.waitForTimeout(700); // scrolling and fonts settle
      await act(page);
      await page.waitForTimeout(500); // fades end
      await page.screenshot({ path: `${out}/${name}-${colorScheme}.png` });
      await page.close();
    }
} finally {
  await browser.close();
}
console.log(`screenshots in ${out}/`);
