// The chat models offered, with their answer limits and prices per token.

/** One selectable model. */
export interface ModelPreset {
  id: string;
  name: string;
  /** Context size in tokens; informational only. */
  contextWindow: number;
  /** Sent as the request's `max_tokens`. */
  maxTokens: number;
  /** Estimated price of one prompt token. */
  inputCost: number;
  /** Estimated price of one answer token. */
  outputCost: number;
}

/** The presets in menu order; prices are the price of 1,000 tokens divided by 1,000. */
export const preset: readonly ModelPreset[] = Object.freeze([
  {
    id: "gpt-4-turbo-preview",
    name: "GPT-4 Turbo",
    contextWindow: 128000,
    maxTokens: 4096,
    inputCost: 0.01 / 1000,
    outputCost: 0.03 / 1000,
  },
  {
    id: "gpt-4-vision-preview",
    name: "GPT-4 Turbo with vision",
    contextWindow: 128000,
    maxTokens: 4096,
    inputCost: 0.01 / 1000,
    outputCost: 0.03 / 1000,
  },
  {
    id: "gpt-4",
    name: "GPT-4",
    contextWindow: 8192,
    maxTokens: 4096,
    inputCost: 0.03 / 1000,
    outputCost: 0.06 / 1000,
  },
  {
    id: "gpt-3.5-turbo",
    name: "GPT 3.5 Turbo",
    contextWindow: 16385,
    maxTokens: 4096,
    inputCost: 0.001 / 1000,
    outputCost: 0.002 / 1000,
  },
]);

/** The model sends use when none was chosen. */
export const DEFAULT_SEND_MODEL = "gpt-3.5-turbo";

/** The first preset whose id is exactly `id`, or undefined. */
export function findPreset(id: unknown): ModelPreset | undefined {
  return preset.find((row) => row.id === id);
}

/**
 * The preset a send uses for the stored `model`: its row, or "gpt-3.5-turbo" when the setting
 * is absent or names no preset (a value from another version, or edited by hand).
 */
export function sendPreset(model: unknown): ModelPreset {
  return findPreset(model) ?? findPreset(DEFAULT_SEND_MODEL)!;
}
