// Types of answer.js for the TypeScript tests that use it.

/** A Markdown answer of a few hundred words. */
export const DEFAULT_ANSWER: string;
