// Back and Forward through the documents made current this session.
import type { ActivationHistory } from "../../stores/activation";

/**
 * The entry one step back (−1) or forward (+1), skipping entries equal to the
 * current document so that two documents opened in turn never trap the user;
 * null when the step leaves the history.
 */
export function historyStep(history: ActivationHistory, current: string | null, direction: -1 | 1): { index: number; path: string } | null {
  let index = history.index + direction;
  while (index >= 0 && index < history.entries.length && history.entries[index] === current) index += direction;
  const path = history.entries[index];
  return path === undefined ? null : { index, path };
}

/** The history positioned on a step, with the activation it starts not recorded again. */
export function steppedHistory(history: ActivationHistory, step: { index: number; path: string }): ActivationHistory {
  return { ...history, index: step.index, skipOnce: step.path };
}
