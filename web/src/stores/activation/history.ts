// The list of documents made current, for back and forward.

export const HISTORY_LIMIT = 100;

export interface ActivationHistory {
  entries: readonly string[];
  /** Position of the current entry; −1 while empty. */
  index: number;
  /** Set by back and forward so that reaching an entry does not append it again. */
  skipOnce: string | null;
}

export const EMPTY_HISTORY: ActivationHistory = { entries: [], index: -1, skipOnce: null };

/** The history after `path` became current. */
export function recordInHistory(history: ActivationHistory, path: string): ActivationHistory {
  if (history.skipOnce === path) return { ...history, skipOnce: null };
  if (history.entries[history.index] === path) return history;
  const entries = [...history.entries.slice(0, history.index + 1), path].slice(-HISTORY_LIMIT);
  return { entries, index: entries.length - 1, skipOnce: history.skipOnce };
}
