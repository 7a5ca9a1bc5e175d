// The close-failure record: what could not be written, merged from the
// document store and the queued writes, one entry per path.
export interface CloseFailure {
  path: string;
  error: unknown;
  /** The text that could not be written; null when it could not be captured. */
  content: string | null;
}

export interface CloseFailureRecord {
  failures: CloseFailure[];
  confirmDiscard: boolean;
  recoveryStatus?: string;
}

export function mergeCloseFailures(queued: readonly CloseFailure[], documents: readonly CloseFailure[], extra: readonly CloseFailure[] = []): CloseFailure[] {
  const byPath = new Map<string, CloseFailure>();
  for (const failure of queued) byPath.set(failure.path, failure);
  // The store holds the newest text of a document, so its entry wins.
  for (const failure of documents) byPath.set(failure.path, failure);
  const merged = [...byPath.values()].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  for (const failure of extra) if (!merged.some((f) => f.path === failure.path)) merged.push(failure);
  return merged.length > 0 ? merged : [{ path: "Pending changes", error: new Error("Pending changes could not be saved."), content: null }];
}

export const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));
