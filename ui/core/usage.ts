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

/** A token count in plain digits. */
export function formatTokenCount(count: number): string {
  return String(count);
}

/** A total cost with 7 decimals, rounded from the exact double, halves up. */
export function formatTotalCost(cost: number): string {
  return cost.toFixed(7);
}

/** A message's cost with 6 decimals, rounded from the exact double, halves up. */
export function formatMessageCost(cost: number): string {
  return cost.toFixed(6);
}

function finiteOrZero(value: unknown): number {
  const number =
    typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof number === "number" && Number.isFinite(number) ? number : 0;
}
