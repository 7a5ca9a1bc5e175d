import { beforeEach, describe, expect, it, vi } from "vitest";
import { clearNotepad, installNotepadUndo, NOTEPAD_CHANGED, NOTEPAD_CLEARED } from "../../../src/app/planner/notepadClear";
import { AppHistory, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import { TrackerStore } from "../../../src/stores/planner/trackerStore";
import { moduleNotepad } from "../../../src/views/planner";

let notices: NoticeCenter<HistoryEntry>;
let history: AppHistory;
let tracker: TrackerStore;
let errors: string[];
const timers = { set: () => 0, clear: () => undefined };

beforeEach(async () => {
  notices = new NoticeCenter<HistoryEntry>();
  history = new AppHistory(notices);
  errors = [];
  tracker = new TrackerStore({ read: async () => null, write: async () => undefined }, () => undefined, timers);
  await tracker.load("/lib");
  installNotepadUndo(tracker, history, (text) => errors.push(text));
});

const notes = (moduleId = "notes") => moduleNotepad(tracker.state.get().data, moduleId);
const setNotes = (text: string, moduleId = "notes") =>
  tracker.change((data) => ({ ...data, ...(moduleId === "notes" ? { notes: text } : { modules: { ...data.modules, [moduleId]: { notes: text } } }) }));

describe("Clear notepad", () => {
  it.each(["notes", "notes-2"])("empties notepad %s with an undo toast, and Undo puts the text back", async (moduleId) => {
    setNotes("Buy milk\nCall Ann", moduleId);
    clearNotepad(tracker, history, moduleId, () => 5);
    expect(notes(moduleId).notes).toBe("");
    expect(notices.getState().undoToast?.message).toBe(NOTEPAD_CLEARED);
    expect(await history.undoLatestEntry()).toBe(true);
    expect(notes(moduleId).notes).toBe("Buy milk\nCall Ann");
    expect(history.getState().undo).toEqual([]);
  });

  it("with pages, clears and restores the current page only", async () => {
    tracker.change((data) => ({ ...data, notes: "two", notepadPages: ["one", "two"], notepadCurrentPage: 1 }));
    clearNotepad(tracker, history, "notes");
    expect(notes()).toEqual({ notes: "", notepadPages: ["one", ""], notepadCurrentPage: 1 });
    await history.undoLatestEntry();
    expect(notes()).toEqual({ notes: "two", notepadPages: ["one", "two"], notepadCurrentPage: 1 });
  });

  it("records nothing for an empty notepad", () => {
    clearNotepad(tracker, history, "notes");
    expect(history.getState().undo).toEqual([]);
  });

  it("never overwrites text typed after the clear: Undo says so and leaves the history", async () => {
    setNotes("old");
    clearNotepad(tracker, history, "notes");
    setNotes("new");
    expect(await history.undoLatestEntry()).toBe(false);
    expect(notes().notes).toBe("new");
    expect(errors).toEqual([NOTEPAD_CHANGED]);
    expect(history.getState().undo).toEqual([]);
  });

  it("does not restore into another library's Tracker", async () => {
    setNotes("old");
    clearNotepad(tracker, history, "notes");
    vi.spyOn(tracker, "persist").mockResolvedValue();
    await tracker.load("/other");
    expect(await history.undoLatestEntry()).toBe(false);
    expect(notes().notes).toBe("");
  });
});
