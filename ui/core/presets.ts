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

/** What a send takes from the chosen model: the id it sends, its answer limit and prices. */
export interface SendModel {
  id: string;
  /** Sent as `max_tokens`; absent for a model that is no preset, whose limit is the server's. */
  maxTokens?: number;
  inputCost: number;
  outputCost: number;
}

/** Prices of a model that is no preset: unknown, so nothing is added to the cost totals. */
const UNPRICED = { inputCost: 0, outputCost: 0 } as const;

/** The stored `model` when it names a model (a non-blank text), else undefined. */
function storedModelId(model: unknown): string | undefined {
  return typeof model === "string" && model.trim() !== "" ? model : undefined;
}

/**
 * The model a send uses for the stored `model`: its preset; a model id that names no preset
 * (one the server listed or the user typed) as it is, unpriced and without an answer limit;
 * "gpt-3.5-turbo" when nothing usable is stored.
 */
export function sendModel(model: unknown): SendModel {
  const chosen = findPreset(model);
  if (chosen !== undefined) return chosen;
  const id = storedModelId(model);
  if (id !== undefined) return { id, ...UNPRICED };
  return findPreset(DEFAULT_SEND_MODEL)!;
}

/**
 * The composer's name for the stored `model` (undefined or null when none is stored): its
 * preset's name, the id itself for a model that is no preset, else "Unknown model".
 */
export function modelLabel(model: unknown): string {
  return findPreset(model)?.name ?? storedModelId(model) ?? "Unknown model";
}
