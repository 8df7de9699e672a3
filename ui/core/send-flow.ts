// One send: the user entry and a streamed answer, counted, priced and stored as they grow.
//
// Sends and edits may overlap (the composer has no busy state and the list's menus stay open
// while an answer streams). Each update of a send is applied to its answer in the list as it
// then stands, found by `created` (stored-entry.ts), and replaces that entry alone, so a send
// never undoes another change; once the user has deleted its answer the send gives the stream
// up.

import { ChatClient, type ChatCompletionRequest } from "../client";
import {
  flushStore,
  isCredentialRead,
  readSetting,
  subscribe,
  whenCredentialRead,
  writeSetting,
} from "../store";
import {
  type ChatMessage,
  defaultConversation,
  isChatMessage,
} from "./chat-message";
import { loadEncoder, readyEncoder } from "./encoder";
import { OncePerFrame } from "./once-per-frame";
import { type SendModel, sendModel } from "./presets";
import { StoredEntry } from "./stored-entry";
import { startRunning, stoppedAnswer } from "./running-sends";
import { contentCount, rememberCount } from "./token-counts";
import type { BpeEncoder } from "./tokens";
import { addUsage, usageOf } from "./usage";

/** The texts a send shows the user. */
export const SEND_MESSAGES = Object.freeze({
  missingKey: "You have to enter your OpenAI key in Setting dialog.",
  contentFilter: "ChatGPT has blocked the response cause by content_filter.",
  noChoice: "The service sent a chunk without choices[0].",
  noDelta: "The service sent a chunk without choices[0].delta.",
});

/**
 * Why a send was given up before anything was stored: the conversation could not be counted.
 * The composer shows it under the text, which goes back into the field.
 */
export const ABANDONED_SEND = Object.freeze({
  ownText: (reason: string) => `Not sent. ${reason}`,
  earlierEntry: (reason: string) =>
    `Not sent. An earlier message cannot be counted (delete it to send again): ${reason}`,
  noCounter: (reason: string) =>
    `Not sent. The token counter could not start: ${reason}`,
});

/** A send given up before anything was stored, with why. */
export interface AbandonedSend {
  /** The text as it was handed to the send. */
  text: string;
  /** One line for the user. */
  reason: string;
}

/** The system message when none is set. */
const DEFAULT_SYSTEM_PROMPT = "You are a helpful assistant.";
/** The range of temperatures the service accepts. */
const TEMPERATURE_RANGE = { min: 0, max: 2 } as const;

let lastCreated = 0;
/** Whether typing has asked for the token counter: once per run (a send retries a failed load). */
let sendPrepared = false;

/** A `created` stamp no earlier than `at` and later than every other stamp of this run. */
function stamp(at: number): number {
  lastCreated = Math.max(Math.floor(at), lastCreated + 1);
  return lastCreated;
}

/** The conversation as it stands now (the greeting alone when nothing usable is stored). */
export function currentConversation(): readonly unknown[] {
  const stored = readSetting<readonly unknown[]>(
    "messages",
    defaultConversation(),
  );
  return Array.isArray(stored) ? stored : defaultConversation();
}

/**
 * Starts loading what a send needs (the token counter, about 9 MB once loaded) as the user
 * starts typing, so that a send need rarely wait for it and a run that sends nothing never
 * holds it.
 */
export function prepareSend(): void {
  if (sendPrepared) return;
  sendPrepared = true;
  void loadEncoder().catch(() => undefined);
}

/**
 * Sends `text` (as typed) and streams the answer into the conversation. Never rejects: a
 * failure of the request or the stream ends up in the answer's error entry; a conversation
 * that cannot be counted gives the send up with nothing stored, and resolves to why.
 */
export async function sendMessage(
  text: string,
): Promise<AbandonedSend | undefined> {
  let encoder: BpeEncoder | undefined = readyEncoder();
  let encoderFailure: unknown;
  if (encoder === undefined) {
    encoder = await loadEncoder().catch((error: unknown) => {
      encoderFailure = error;
      return undefined;
    });
  }
  // Only a send made in the first moments of a run waits here.
  if (!isCredentialRead()) await whenCredentialRead();
  try {
    const started = startSend(text, encoder, encoderFailure);
    if (started === undefined || "reason" in started) return started;
    await streamAnswer(started);
    return undefined;
  } finally {
    void flushStore();
  }
}

/** What the streaming part of a send works with. */
interface StartedSend {
  answer: ChatMessage;
  storedAnswer: StoredEntry;
  chosen: SendModel;
  encoder: BpeEncoder;
  request: ChatCompletionRequest;
}

/**
 * Steps that run without waiting: the user entry, its count and cost, the pending answer.
 * Undefined when the send ended without a request; why, when it was given up.
 */
function startSend(
  text: string,
  encoder: BpeEncoder | undefined,
  encoderFailure: unknown,
): StartedSend | AbandonedSend | undefined {
  const chosen = sendModel(readSetting("model"));
  const list = currentConversation();
  const user: ChatMessage = {
    created: stamp(Date.now()),
    model: chosen.id,
    role: "user",
    content: text,
    state: "done",
  };

  // A count that fails gives the send up before anything is stored: a stored entry that
  // cannot be counted would make every later send fail the same way.
  if (encoder === undefined)
    return {
      text,
      reason: ABANDONED_SEND.noCounter(messageOf(encoderFailure)),
    };
  let textCount: number;
  try {
    textCount = encoder.countTokens(text);
  } catch (failure) {
    return { text, reason: ABANDONED_SEND.ownText(messageOf(failure)) };
  }
  let promptCount = textCount;
  try {
    for (const entry of list) {
      if (isChatMessage(entry)) promptCount += contentCount(encoder, entry);
    }
  } catch (failure) {
    return { text, reason: ABANDONED_SEND.earlierEntry(messageOf(failure)) };
  }
  user.tokenCount = promptCount;
  user.tokenCost = promptCount * chosen.inputCost;
  writeSetting("messages", [...list, user]);
  const storedUser = currentConversation().at(-1);
  if (isChatMessage(storedUser)) rememberCount(storedUser, textCount);
  addToTotals(user.tokenCount, user.tokenCost);

  const answer = pendingAnswer();
  writeSetting("messages", [...currentConversation(), answer]);
  const storedAnswer = new StoredEntry(answer.created);

  const token = readSetting("_token");
  if (typeof token !== "string" || token === "") {
    storedAnswer.replace(failed(answer, new Error(SEND_MESSAGES.missingKey)));
    return undefined;
  }
  const request: ChatCompletionRequest = {
    model: chosen.id,
    stream: true,
    messages: [
      { role: "system", content: systemPrompt() },
      ...[...list, user, answer]
        .filter(isChatMessage)
        .map(({ role, content }) => ({ role, content })),
    ],
    temperature: temperature(),
    max_tokens: chosen.maxTokens,
  };
  return { answer, storedAnswer, chosen, encoder, request };
}

/** Steps that wait on the service: the request, every chunk, and the end of the stream. */
async function streamAnswer({
  answer,
  storedAnswer,
  chosen,
  encoder,
  request,
}: StartedSend): Promise<void> {
  let givenUp = false;
  const run = startRunning(answer.created);
  try {
    const client = new ChatClient({
      baseURL: textOrNull(readSetting("openai_base_url")),
      apiKey: readSetting<string>("_token") as string,
      organization: textOrNull(readSetting("_org")),
    });
    const stream = await client.createChatCompletionStream(request, {
      signal: run.signal,
    });
    const stopWatching = subscribe("messages", () => {
      if (!storedAnswer.isPresent()) {
        givenUp = true;
        stream.abort();
      }
    });
    const chunkWrites = new OncePerFrame<ChatMessage>((latest) => {
      if (storedAnswer.replace(latest) !== undefined) return;
      givenUp = true;
      stream.abort();
    });
    try {
      if (!storedAnswer.isPresent()) return stream.abort();
      for await (const chunk of stream) {
        if (givenUp || run.stopped) break;
        answer = withChunk(answer, chunk);
        chunkWrites.note(answer);
      }
    } finally {
      // Every way out writes the answer as it stands (or gives it up), so a noted write is stale.
      chunkWrites.cancel();
      stopWatching();
    }
  } catch (failure) {
    if (givenUp) return;
    // A stop while the request still waits for the service rejects it: an end, not a failure.
    if (!run.stopped) {
      storedAnswer.replace(failed(answer, failure));
      return;
    }
  } finally {
    run.finish();
  }
  if (givenUp) return;
  if (run.stopped) answer = stoppedAnswer(answer);

  let count: number;
  try {
    count = encoder.countTokens(answer.content);
  } catch {
    // The answer stays as it last streamed, without a count, and the totals stay as they are.
    storedAnswer.replace(answer);
    return;
  }
  answer = {
    ...answer,
    tokenCount: count,
    tokenCost: count * chosen.outputCost,
  };
  const kept = storedAnswer.replace(answer);
  if (kept === undefined) return;
  rememberCount(kept, count);
  addToTotals(count, answer.tokenCost!);
}

/** The answer after one chunk: its delta appended, its state from the finish reason. */
function withChunk(answer: ChatMessage, chunk: unknown): ChatMessage {
  const choice = (chunk as { choices?: unknown[] } | null)?.choices?.[0] as
    | { delta?: { content?: unknown } | null; finish_reason?: unknown }
    | undefined;
  if (typeof choice !== "object" || choice === null)
    throw new Error(SEND_MESSAGES.noChoice);
  if (typeof choice.delta !== "object" || choice.delta === null)
    throw new Error(SEND_MESSAGES.noDelta);
  const delta = choice.delta.content;
  const next: ChatMessage = {
    ...answer,
    content:
      typeof delta === "string" ? answer.content + delta : answer.content,
  };
  switch (choice.finish_reason) {
    case "stop":
      next.state = "done";
      break;
    case "length":
      next.state = "length";
      break;
    case "content_filter":
      next.state = "error";
      next.status = SEND_MESSAGES.contentFilter;
      break;
    default:
      next.state = "chunk";
  }
  if (next.id === undefined) {
    const { id, model } = chunk as { id?: unknown; model?: unknown };
    if (typeof id === "string") next.id = id;
    if (typeof model === "string") next.model = model;
  }
  return next;
}

function pendingAnswer(): ChatMessage {
  return {
    created: stamp(Date.now() + 1),
    model: "",
    state: "await",
    role: "assistant",
    content: "",
  };
}

/** The answer turned into an error entry with the failure's text. */
function failed(answer: ChatMessage, failure: unknown): ChatMessage {
  return { ...answer, state: "error", status: messageOf(failure) };
}

/** A failure's message, or the failure as text when it carries none. */
function messageOf(failure: unknown): string {
  return (failure instanceof Error && failure.message) || String(failure);
}

function addToTotals(count: number, cost: number): void {
  writeSetting("stats", addUsage(usageOf(readSetting("stats")), count, cost));
}

function systemPrompt(): string {
  const stored = readSetting("system_prompt");
  return typeof stored === "string" ? stored : DEFAULT_SYSTEM_PROMPT;
}

/** The stored temperature, brought into the service's range when edited by hand; else null. */
function temperature(): number | null {
  const stored = readSetting("temperature");
  if (typeof stored !== "number" || !Number.isFinite(stored)) return null;
  return Math.min(
    TEMPERATURE_RANGE.max,
    Math.max(TEMPERATURE_RANGE.min, stored),
  );
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" ? value : null;
}
