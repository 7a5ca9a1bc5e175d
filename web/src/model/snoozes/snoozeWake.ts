// Inbox snoozes waking up: a snooze whose time has passed is removed and its
// document moves to the front of the Inbox order, earliest first.

export type Snoozes = Readonly<Record<string, number>>;

/** The order with `paths` at its front, in that order, each once. */
export function toFront(order: readonly string[], paths: readonly string[]): string[] {
  const moved = new Set(paths);
  return [...paths, ...order.filter((path) => !moved.has(path))];
}

/** The snoozes left and the new order once those due at `now` woke; null when none is due. */
export function wakeDue(snoozes: Snoozes, order: readonly string[], now: number): { snoozes: Record<string, number>; order: string[] } | null {
  const due = Object.entries(snoozes)
    .filter(([, at]) => at <= now)
    .sort((a, b) => a[1] - b[1])
    .map(([path]) => path);
  if (due.length === 0) return null;
  const left = Object.fromEntries(Object.entries(snoozes).filter(([, at]) => at > now));
  return { snoozes: left, order: toFront(order, due) };
}

export const WAKE_SLACK_MS = 50;
export const MAX_WAKE_DELAY_MS = 3_600_000;

/** How long until the next snooze wakes (plus a little), at most an hour; null with none. */
export function nextWakeDelay(snoozes: Snoozes, now: number): number | null {
  const times = Object.values(snoozes);
  if (times.length === 0) return null;
  return Math.min(Math.max(Math.min(...times) + WAKE_SLACK_MS - now, 0), MAX_WAKE_DELAY_MS);
}
