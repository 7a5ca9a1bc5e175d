// "Clear notepad" empties a planner notepad with an undo toast. Undo puts the
// text back only while the notepad still stands as the clear left it, so
// nothing typed since is ever overwritten.
import { newUndoId, type AppHistory } from "../../stores/history";
import type { TrackerStore } from "../../stores/planner/trackerStore";
import { moduleNotepad, withModuleNotes } from "../../views/planner";

export const NOTEPAD_CLEARED = "Cleared notepad";
export const NOTEPAD_CHANGED = "The notepad changed after it was cleared, so the clear can't be undone.";

type Tracker = Pick<TrackerStore, "state" | "change">;

export function clearNotepad(tracker: Tracker, history: Pick<AppHistory, "record">, moduleId: string, now: () => number = Date.now): void {
  const { home, data } = tracker.state.get();
  const pad = moduleNotepad(data, moduleId);
  if (pad.notes === "") return;
  tracker.change((current) => withModuleNotes(current, moduleId, ""));
  history.record(
    { type: "notepadClear", undoId: newUndoId("notepad-clear", now()), home: home ?? "", moduleId, page: pad.notepadCurrentPage ?? 0, notes: pad.notes },
    NOTEPAD_CLEARED,
  );
}

/** Plugs in the undo of a clear; the returned function takes it out. */
export function installNotepadUndo(tracker: Tracker, history: Pick<AppHistory, "handle">, showErrorToast: (text: string) => void): () => void {
  return history.handle("notepadClear", (entry) => {
    const { home, data } = tracker.state.get();
    const pad = moduleNotepad(data, entry.moduleId);
    if ((home ?? "") !== entry.home || pad.notes !== "" || (pad.notepadCurrentPage ?? 0) !== entry.page) {
      showErrorToast(NOTEPAD_CHANGED);
      // Off the stacks, so that older entries stay reachable.
      return { gone: true, documentName: "" };
    }
    tracker.change((current) => withModuleNotes(current, entry.moduleId, entry.notes));
    return true;
  });
}
