// The running token and cost totals, and how counts and costs are shown.

/** The totals stored under `stats`. */
export interface UsageStats {
  token: number;
  cost: number;
}

/** The totals when nothing is stored. */
export const NO_USAGE: UsageStats = Object.freeze({ token: 0, cost: 0 });

/**
 * The totals a stored value stands for: numbers as they are, numbers written as texts read as
 * numbers, anything else as 0, so hand-edited totals keep counting.
 */
export function usageOf(value: unknown): UsageStats {
  if (typeof value !== "object" || value === null) return NO_USAGE;
  const { token, cost } = value as Record<string, unknown>;
  return { token: finiteOrZero(token), cost: finiteOrZero(cost) };
}

/** The totals after one count and its cost. */
export function addUsage(
  stats: UsageStats,
  count: number,
  cost: number,
): UsageStats {
  return { token: stats.token + count, cost: stats.cost + cost };
}

// The formatters draw whatever a view hands them and never throw: a value edited by hand that
// slipped through would otherwise take the whole window down with it.

/** A token count in plain digits; the empty text for what is no number. */
export function formatTokenCount(count: number): string {
  return typeof count === "number" ? String(count) : "";
}

/** A total cost with 7 decimals, rounded from the exact double, halves up. */
export function formatTotalCost(cost: number): string {
  return fixedPoint(cost, 7);
}

/** A message's cost with 6 decimals, rounded from the exact double, halves up. */
export function formatMessageCost(cost: number): string {
  return fixedPoint(cost, 6);
}

/** `value` with `decimals` decimals (toFixed rounds from the exact double, halves up). */
function fixedPoint(value: number, decimals: number): string {
  return typeof value === "number" ? value.toFixed(decimals) : "";
}

function finiteOrZero(value: unknown): number {
  const number =
    typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : 0;
}
