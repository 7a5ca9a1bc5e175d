// How long each notice stays.

export const UNDO_TOAST_MS = 5_600;
export const UNDO_TOAST_EXIT_MS = 900;
export const ERROR_TOAST_EXIT_MS = 250;
export const ERROR_TOAST_HOVER_RESTART_MS = 2_000;

const ERROR_TOAST_BASE_MS = 2_000;
const ERROR_TOAST_PER_WORD_MS = 250;
const ERROR_TOAST_MIN_MS = 4_200;
const ERROR_TOAST_MAX_MS = 12_000;

/** Long enough to read: a base plus a quarter second per word, within bounds. */
export function errorToastDurationMs(message: string): number {
  const words = message.split(/\s+/).filter((word) => word !== "").length;
  return Math.min(ERROR_TOAST_MAX_MS, Math.max(ERROR_TOAST_MIN_MS, ERROR_TOAST_BASE_MS + ERROR_TOAST_PER_WORD_MS * words));
}
