// Marking documents done or not done: `todoDone` with the time it was done
// (`todoDoneAt`, gone again when undone), each change undoable.
import type { DocumentData } from "../../stores/activation";
import type { HistoryEntry } from "../../stores/history";

export interface DoneDeps {
  /** Loads the document when needed, changes its metadata and saves it. */
  changeMetadata(path: string, change: (metadata: DocumentData) => DocumentData): Promise<unknown>;
  record(entry: HistoryEntry, message?: string): void;
  newId(): string;
  now(): Date;
  /** Shows a failure to load or save the document the way file-access failures are shown. */
  routeError(error: unknown, path: string): void;
  log(message: string, error: unknown): void;
}

/** The metadata marked done at `now`, or not done. */
export function withDone(metadata: DocumentData, done: boolean, now: Date): DocumentData {
  const { todoDoneAt: _at, ...rest } = metadata as DocumentData & { todoDoneAt?: unknown };
  return { ...rest, todoDone: done, ...(done ? { todoDoneAt: now.toISOString() } : {}) } as DocumentData;
}

/** Marks each document; the toast of the last change offers Undo. */
export async function setDone(deps: DoneDeps, paths: readonly string[], done: boolean): Promise<void> {
  const entries: HistoryEntry[] = [];
  for (const path of paths) {
    let before: { done: boolean; at?: string } | null = null;
    try {
      await deps.changeMetadata(path, (metadata) => {
        const at = (metadata as { todoDoneAt?: unknown }).todoDoneAt;
        before = { done: metadata.todoDone === true, ...(typeof at === "string" ? { at } : {}) };
        return withDone(metadata, done, deps.now());
      });
    } catch (error) {
      deps.log("Failed to update file done state:", error);
      deps.routeError(error, path);
      continue;
    }
    const was = before as { done: boolean; at?: string } | null;
    if (was === null) continue;
    entries.push({ type: "todoDone", undoId: deps.newId(), filePath: path, previousDone: was.done, ...(was.at === undefined ? {} : { previousDoneAt: was.at }), nextDone: done });
  }
  entries.forEach((entry, index) => deps.record(entry, index === entries.length - 1 ? (done ? "Marked as done" : "Marked as not done") : undefined));
}
