// The entries whose undo or redo reloads the page (file moves of the
// journal, Project and Folder renames), kept in the window's session
// storage in stack order, so that the next page's stacks hold them again and
// show the toast the last page offered.
import { sessionStore } from "../fileMoves";
import { outlivesReload, type HistoryEntry } from "./entries";

export const RELOAD_HISTORY_KEY = "velmar.reloadHistory";

export interface CarriedHistory {
  undo: readonly HistoryEntry[];
  redo: readonly HistoryEntry[];
  /** The undo toast shown when the page went: shown again on the next one. */
  toast: { undoId: string; message: string } | null;
}

const NOTHING: CarriedHistory = { undo: [], redo: [], toast: null };

const entries = (value: unknown): HistoryEntry[] =>
  Array.isArray(value) ? value.filter((entry): entry is HistoryEntry => typeof entry?.type === "string" && outlivesReload(entry)) : [];

export function loadCarriedHistory(storage: Storage | undefined = sessionStore()): CarriedHistory {
  try {
    const raw = JSON.parse(storage?.getItem(RELOAD_HISTORY_KEY) ?? "null") as Record<string, unknown> | null;
    if (typeof raw !== "object" || raw === null) return NOTHING;
    const toast = raw.toast as CarriedHistory["toast"];
    return {
      undo: entries(raw.undo),
      redo: entries(raw.redo),
      toast: typeof toast?.undoId === "string" && typeof toast.message === "string" ? toast : null,
    };
  } catch {
    return NOTHING;
  }
}

export function saveCarriedHistory(carried: CarriedHistory, storage: Storage | undefined = sessionStore()): void {
  try {
    storage?.setItem(
      RELOAD_HISTORY_KEY,
      JSON.stringify({ undo: carried.undo.filter(outlivesReload), redo: carried.redo.filter(outlivesReload), toast: carried.toast }),
    );
  } catch {
    // Storage full or unavailable: the change is done; only its undo after the reload is lost.
  }
}
