// The server's own models, as the model list shows them below the presets: asked for each
// time the list opens, at most once a minute for one server and set of credentials, so that
// opening and closing the list does not send a request each time.

import { listServerModels, type ModelListOptions } from "../client";
import { readSetting } from "../store";

/** What the list shows of the server's models. */
export type ServerModels =
  | { state: "pending" }
  | { state: "listed"; ids: readonly string[] }
  | { state: "failed"; reason: string };

/** How long one answer stands before opening the list asks again. */
export const ASK_AGAIN_AFTER_MS = 60_000;

type ListFunction = (options: ModelListOptions) => Promise<string[]>;

interface Asked {
  at: number;
  models: ServerModels;
}

/** The answers of the servers asked so far, by server and credentials. */
export class ServerModelsCache {
  readonly #asked = new Map<string, Asked>();
  readonly #listeners = new Set<() => void>();

  constructor(
    private readonly list: ListFunction = listServerModels,
    private readonly now: () => number = Date.now,
  ) {}

  /**
   * What is known of the models of the server `options` name; asks it when it has not been
   * asked within the last minute. While it asks again, a list it gave before stays shown.
   */
  ask(options: ModelListOptions): ServerModels {
    const key = cacheKey(options);
    const now = this.now();
    const earlier = this.#asked.get(key);
    if (earlier !== undefined && now - earlier.at < ASK_AGAIN_AFTER_MS)
      return earlier.models;
    this.#forgetOlderThan(now - ASK_AGAIN_AFTER_MS);
    const asking: Asked = {
      at: now,
      models:
        earlier?.models.state === "listed"
          ? earlier.models
          : { state: "pending" },
    };
    this.#asked.set(key, asking);
    this.list(options).then(
      (ids) => this.#settle(key, asking, { state: "listed", ids }),
      (failure: unknown) =>
        this.#settle(key, asking, {
          state: "failed",
          reason: reasonOf(failure),
        }),
    );
    return asking.models;
  }

  /** What is known of the models of the server `options` name, without asking it. */
  current(options: ModelListOptions): ServerModels | undefined {
    return this.#asked.get(cacheKey(options))?.models;
  }

  /** Calls `listener` whenever an answer arrives; returns the function that stops it. */
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #settle(key: string, asking: Asked, models: ServerModels): void {
    // A later ask for the same server has taken its place.
    if (this.#asked.get(key) !== asking) return;
    asking.models = models;
    for (const listener of [...this.#listeners]) listener();
  }

  // Each base URL or key typed into the settings would otherwise stay for the whole run.
  #forgetOlderThan(time: number): void {
    for (const [key, asked] of this.#asked)
      if (asked.at < time) this.#asked.delete(key);
  }
}

function cacheKey({ baseURL, apiKey, organization }: ModelListOptions): string {
  return JSON.stringify([baseURL ?? null, apiKey, organization ?? null]);
}

function reasonOf(failure: unknown): string {
  return (failure instanceof Error && failure.message) || String(failure);
}

/** The server and credentials of the chat, as they are stored now. */
export function chatServer(): ModelListOptions {
  const text = (key: "openai_base_url" | "_token" | "_org") => {
    const value = readSetting(key);
    return typeof value === "string" ? value : null;
  };
  return {
    baseURL: text("openai_base_url"),
    apiKey: text("_token") ?? "",
    organization: text("_org"),
  };
}

/** The one cache the model list uses. */
export const serverModels = new ServerModelsCache();
