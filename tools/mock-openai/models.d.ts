// Types of models.js.

export const CURRENT_OPENAI_MODELS: readonly string[];
export function modelListBody(
  ids: readonly string[],
  flavour: "openai" | "ollama",
): string;
export function modelNotFound(
  model: string,
  flavour: "openai" | "ollama",
): { message: string; fields: { type: string; code: string | null } };
