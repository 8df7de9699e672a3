// Types of chunks.js for the TypeScript tests that use it.

export const END_MARKER: "[DONE]";
export function completionId(): string;
export function reportedModel(requested: string): string;
export function chunkObject(parts: {
  id: string;
  model: string;
  created: number;
  delta: Record<string, unknown>;
  finishReason?: string | null;
}): Record<string, unknown>;
export function answerPieces(text: string): string[];
export function sseEvent(data: unknown): string;
export function answerEvents(
  text: string,
  options?: {
    model?: string;
    finishReason?: string;
    id?: string;
    created?: number;
    /** Cut the text every this many characters instead of into words. */
    pieceLength?: number;
  },
): string[];
export function errorBody(
  message: string,
  fields?: { type?: string; param?: string | null; code?: string | null },
): string;
