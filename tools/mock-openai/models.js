// The model list and the answer for a model the server does not have, as OpenAI and Ollama
// give them on their OpenAI-compatible paths.

/** What the stand-in lists when told nothing else: ids of models that exist today. */
export const CURRENT_OPENAI_MODELS = Object.freeze([
  "gpt-5",
  "gpt-5-mini",
  "gpt-4.1",
  "gpt-4.1-mini",
  "gpt-4o",
  "gpt-4o-mini",
  "o4-mini",
  "text-embedding-3-small",
  "whisper-1",
]);

/** Who lists the model objects, by flavour (Ollama reports its library for every model). */
const OWNERS = { openai: "system", ollama: "library" };

/** A fixed creation time, so that the list reads the same in every run. */
const LISTED_CREATED = 1_735_689_600;

/**
 * The body of `GET /v1/models`: an OpenAI list of model objects, in the order given.
 * @param {readonly string[]} ids
 * @param {"openai" | "ollama"} flavour
 * @returns {string}
 */
export function modelListBody(ids, flavour) {
  return JSON.stringify({
    object: "list",
    data: ids.map((id) => ({
      id,
      object: "model",
      created: LISTED_CREATED,
      owned_by: OWNERS[flavour],
    })),
  });
}

/**
 * The 404 error of a chat request for a model the server does not have: OpenAI's
 * `model_not_found`, or Ollama's hint to pull the model.
 * @param {string} model
 * @param {"openai" | "ollama"} flavour
 * @returns {{ message: string, fields: { type: string, code: string | null } }}
 */
export function modelNotFound(model, flavour) {
  if (flavour === "ollama") {
    return {
      message: `model "${model}" not found, try pulling it first`,
      fields: { type: "api_error", code: null },
    };
  }
  return {
    message: `The model \`${model}\` does not exist or you do not have access to it.`,
    fields: { type: "invalid_request_error", code: "model_not_found" },
  };
}
