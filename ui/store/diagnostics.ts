// The store's lines in the diagnostic log. Their wording is fixed: people search logs for it.

/** A value text that is not JSON. */
export function logParseFailure(error: unknown): void {
  console.error("Error parsing JSON:", error);
}

/** A key that could not be read. */
export function logReadFailure(key: string, error: unknown): void {
  console.warn(`Error reading localStorage key “${key}”:`, error);
}

/** A value that could not be stored. */
export function logWriteFailure(key: string, error: unknown): void {
  console.warn(`Error setting localStorage key “${key}”:`, error);
}
