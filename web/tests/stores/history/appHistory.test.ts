import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  EMPTY_FILE_MOVE_JOURNAL, loadFileMoveJournal, recordFileMove, saveFileMoveJournal, continueFileMoveRun, type FileMoveJournal,
} from "../../../src/stores/fileMoves";
import { AppHistory, PENDING_WAIT_MS, renamedToast, undoListChange, type FileRenameEntry, type GroupMoveEntry, type HistoryEntry, type PanelItemMoveEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

let notices: NoticeCenter<HistoryEntry>;
let history: AppHistory;
let undone: HistoryEntry[];

const boardMove = (n: number): HistoryEntry => ({ type: "boardMove", undoId: `board-move-${n}`, previousBoards: n });
const itemMove = (n = 1): PanelItemMoveEntry => ({
  type: "panelItemMove", undoId: `item-move-${n}`, area: "tasks", itemId: "t1", fromPath: "/lib/A.md", toPath: "/lib/Plan.md", placement: null,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  sessionStorage.clear();
  undone = [];
  notices = new NoticeCenter<HistoryEntry>();
  const succeed = (entry: HistoryEntry) => (undone.push(entry), true);
  history = new AppHistory(notices, { undo: { boardMove: succeed, taskEdit: succeed, panelGroups: succeed, documentEdit: succeed } });
});
afterEach(() => vi.useRealTimers());

describe("recording", () => {
  it("keeps the newest 50 entries: with 60 recorded moves only the newest 50 can be undone", async () => {
    for (let n = 1; n <= 60; n += 1) history.record(boardMove(n));
    expect(history.getState().undo).toHaveLength(50);
    while (await history.undoLatestEntry());
    expect(undone.map((entry) => (entry as { previousBoards: number }).previousBoards)).toEqual(Array.from({ length: 50 }, (_, i) => 60 - i));
  });

  it("clears redo only for the kinds that make it stale, and never stacks editor operations", async () => {
    const groups: HistoryEntry = { type: "panelGroups", filePath: "/a.md", area: "notes", before: 1, after: 2, names: { before: [], after: [] }, added: [] };
    history.record(groups);
    await history.undoLatestEntry();
    expect(history.getState().redo).toEqual([groups]);
    history.record({ type: "taskEdit", filePath: "/a.md", taskId: "t", previousContent: "x" });
    history.record({ type: "documentEdit", undoId: "edit-1", filePath: "/a.md" }, "Moved page");
    expect(history.getState().redo).toEqual([groups]);
    expect(history.getState().undo.map((entry) => entry.type)).toEqual(["taskEdit"]);
    expect(notices.getState().undoToast?.message).toBe("Moved page");
    history.record(boardMove(1));
    expect(history.getState().redo).toEqual([]);
  });
});

describe("undo", () => {
  it("keeps an entry whose undo fails, e.g. a move of a document deleted since", async () => {
    const move: GroupMoveEntry = { type: "groupMove", undoId: "group-move-1", previousGroups: [] };
    history.ports.undo.groupMove = () => false;
    history.record(move, "Moved file to another folder");
    expect(await history.undoLatestEntry()).toBe(false);
    expect(history.getState().undo).toEqual([move]);
    expect(notices.getState().undoToast?.entry).toBe(move);
  });

  it("undoes the toast's entry even when it is not the newest, and hides the toast", async () => {
    const first = boardMove(1);
    history.record(first, "Moved board");
    history.record({ type: "taskEdit", filePath: "/a.md", taskId: "t", previousContent: "x" });
    notices.pressUndoToast();
    await vi.waitFor(() => expect(undone).toEqual([first]));
    expect(history.getState().undo.map((entry) => entry.type)).toEqual(["taskEdit"]);
    expect(notices.getState().undoToast).toBeNull();
  });

  it("runs one undo at a time", async () => {
    let finish!: (ok: boolean) => void;
    history.ports.undo.boardMove = () => new Promise<boolean>((resolve) => (finish = resolve));
    history.record(boardMove(1));
    history.record(boardMove(2));
    const first = history.undoLatestEntry();
    expect(await history.undoLatestEntry()).toBe(false);
    finish(true);
    expect(await first).toBe(true);
    expect(history.getState().undo).toHaveLength(1);
  });

  it("lets listeners hear while an undo runs, so the page can show it is busy", async () => {
    let finish!: (ok: boolean) => void;
    history.ports.undo.boardMove = () => new Promise<boolean>((resolve) => (finish = resolve));
    history.record(boardMove(1));
    const heard: boolean[] = [];
    history.subscribe(() => heard.push(history.running));
    const undoing = history.undoLatestEntry();
    expect(heard).toEqual([true]);
    finish(true);
    await undoing;
    expect(heard.at(-1)).toBe(false);
  });

  it("puts the inverse of a Folder move on redo, and redo records its inverse with “Redid move”", async () => {
    const move: GroupMoveEntry = { type: "groupMove", undoId: "group-move-1", previousGroups: ["before"] };
    let state = "after";
    history.ports.undo.groupMove = (entry) => ((state = (entry.previousGroups as string[])[0]), true);
    history.ports.invertGroupMove = (entry) => ({ type: "groupMove", undoId: `${entry.undoId}-inverse`, previousGroups: [state] });
    history.record(move);
    await history.undoLatestEntry();
    expect(state).toBe("before");
    expect(history.getState().redo).toEqual([{ type: "groupMove", undoId: "group-move-1-inverse", previousGroups: ["after"] }]);
    expect(await history.redoLatestEntry()).toBe(true);
    expect(state).toBe("after");
    expect(history.getState()).toEqual({ undo: [{ type: "groupMove", undoId: "group-move-1-inverse-inverse", previousGroups: ["before"] }], redo: [] });
    expect(notices.getState().undoToast?.message).toBe("Redid move");
  });

  it("drops a moved item that left its document from both stacks and says so", async () => {
    history.ports.undo.panelItemMove = () => ({ gone: true, documentName: "Plan" });
    history.record(itemMove(), "Moved task to Plan");
    expect(await history.undoLatestEntry()).toBe(false);
    expect(history.getState()).toEqual({ undo: [], redo: [] });
    expect(notices.getState().undoToast).toBeNull();
    expect(notices.getState().errorToast?.message).toBe("That task is no longer in Plan, so its move can't be undone.");
  });
});

describe("changes still being recorded", () => {
  const groups = (): HistoryEntry => ({ type: "panelGroups", filePath: "/a.md", area: "notes", before: 1, after: 2, names: { before: [], after: [] }, added: [] });
  const settle = () => vi.advanceTimersByTimeAsync(0);

  it.each([
    ["undo", () => history.undoLatestEntry(), () => expect(undone).toEqual([boardMove(2)])],
    // The change recorded meanwhile clears redo: redoing the stale entry would be wrong.
    ["redo", () => history.redoLatestEntry(), () => expect(notices.getState().errorToast?.message).toBe("Nothing to redo.")],
  ])("%s pressed before the entry is recorded waits for it and acts on the newest", async (_direction, press, outcome) => {
    history.ports.redoPanelGroups = () => true;
    history.record(groups());
    await history.undoLatestEntry();
    undone = [];
    history.record(boardMove(1));
    const release = history.pending();
    const pressed = press();
    await settle();
    expect(undone).toEqual([]);
    expect(history.running).toBe(true);
    history.record(boardMove(2));
    release();
    await pressed;
    outcome();
    expect(history.running).toBe(false);
  });

  it("ignores a second press while the first waits, and gives up on a change that never records within the bound", async () => {
    history.record(boardMove(1));
    history.pending();
    const first = history.undoLatestEntry();
    expect(await history.undoLatestEntry()).toBe(false);
    await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
    expect(undone).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await first).toBe(false);
    expect(undone).toEqual([]);
    expect(history.getState().undo).toEqual([boardMove(1)]);
    expect(history.running).toBe(false);
  });

  it("a change that fails gives its mark back, and the toast's own entry never waits", async () => {
    let fail!: (error: Error) => void;
    const change = history.recording(() => new Promise<void>((_resolve, reject) => (fail = reject)));
    history.record(boardMove(1), "Moved board");
    notices.pressUndoToast();
    await vi.waitFor(() => expect([history.getState().undo, history.running]).toEqual([[], false]));
    expect(undone).toEqual([boardMove(1)]);
    history.record(boardMove(2));
    const pressed = history.undoLatestEntry();
    fail(new Error("disk full"));
    await expect(change).rejects.toThrow("disk full");
    expect(await pressed).toBe(true);
    expect(undone).toEqual([boardMove(1), boardMove(2)]);
  });
});

describe("redo", () => {
  it.each([
    [{ moved: itemMove(2), documentName: "Plan" }, "Moved task to Plan again", null],
    [{ gone: true as const, documentName: "Plan" }, null, "That task is no longer in Plan, so its move can't be redone."],
  ])("redoes an item move: %j", async (outcome, undoToast, errorToast) => {
    history.ports.undo.panelItemMove = () => true;
    history.ports.redoPanelItemMove = () => outcome;
    history.record(itemMove());
    await history.undoLatestEntry();
    await history.redoLatestEntry();
    expect(history.getState().redo).toEqual([]);
    expect(notices.getState().undoToast?.message ?? null).toBe(undoToast);
    expect(notices.getState().errorToast?.message ?? null).toBe(errorToast);
  });

  it("renames again a rename it undid, and it goes back on undo with its toast; a failed rename stays on redo", async () => {
    const rename: FileRenameEntry = { type: "fileRename", undoId: "file-rename-1", fromPath: "/lib/Plan.md", toPath: "/lib/Budget.md" };
    const renamed: string[] = [];
    let succeeds = false;
    history.ports.undo.fileRename = (entry) => (renamed.push(`back from ${entry.toPath}`), true);
    history.ports.redoFileRename = (entry) => (renamed.push(`again to ${entry.toPath}`), succeeds);
    history.record(rename, "Renamed to Budget.md");
    await history.undoLatestEntry();
    expect(history.getState()).toEqual({ undo: [], redo: [rename] });
    expect(await history.redoLatestEntry()).toBe(false);
    expect(history.getState().redo).toEqual([rename]);
    succeeds = true;
    expect(await history.redoLatestEntry()).toBe(true);
    expect(history.getState()).toEqual({ undo: [rename], redo: [] });
    expect(notices.getState().undoToast?.message).toBe("Renamed to Budget.md");
    expect(renamed).toEqual(["back from /lib/Budget.md", "again to /lib/Budget.md", "again to /lib/Budget.md"]);
  });

  it.each([
    ["undo", () => history.undoLatestEntry(), "Nothing to undo."],
    ["redo", () => history.redoLatestEntry(), "Nothing to redo."],
  ])("%s with nothing recorded says so", async (_direction, run, message) => {
    expect(await run()).toBe(false);
    expect(notices.getState().errorToast?.message).toBe(message);
  });

  it("leaves an item move on redo when moving it again fails", async () => {
    history.ports.undo.panelItemMove = () => true;
    history.ports.redoPanelItemMove = () => false;
    history.record(itemMove());
    await history.undoLatestEntry();
    expect(await history.redoLatestEntry()).toBe(false);
    expect(history.getState().redo).toHaveLength(1);
  });
});

describe("file moves through the journal", () => {
  const moved = (journal: FileMoveJournal, n: number) =>
    recordFileMove(journal, { fromPath: `/lib/A/${n}.md`, toPath: `/lib/B/${n}.md`, from: "A", fromIndex: 0 }, "Moved file to another folder", `file-move-${n}`);

  beforeEach(() => {
    history.ports.runFileMoves = () =>
      continueFileMoveRun({
        performMove: async (step) => {
          const [from, to] = step.filePath.includes("/B/") ? ["B", "A"] : ["A", "B"];
          const toPath = step.filePath.replace(`/${from}/`, `/${to}/`);
          saveFileMoveJournal(recordFileMove(loadFileMoveJournal(), { fromPath: step.filePath, toPath, from, fromIndex: 0 }, "m"));
        },
      });
  });

  it("mirrors the journal's entries and shows the toast it asks for once", () => {
    saveFileMoveJournal(moved(moved(EMPTY_FILE_MOVE_JOURNAL, 1), 2));
    history.record(boardMove(1));
    history.syncWithJournal();
    expect(history.getState().undo).toEqual([boardMove(1), { type: "fileRelocation", undoId: "file-move-1" }, { type: "fileRelocation", undoId: "file-move-2" }]);
    expect(notices.getState().undoToast).toMatchObject({ message: "Moved file to another folder", entry: { undoId: "file-move-2" } });
    expect(loadFileMoveJournal().toast).toBeNull();
  });

  it("undoes and redoes a file move by running the journal", async () => {
    saveFileMoveJournal(moved(EMPTY_FILE_MOVE_JOURNAL, 1));
    history.syncWithJournal();
    expect(await history.undoLatestEntry()).toBe(true);
    expect(history.getState()).toEqual({ undo: [], redo: [{ type: "fileRelocation", undoId: expect.stringMatching(/^file-move-/) }] });
    expect(loadFileMoveJournal().redo).toHaveLength(1);
    expect(await history.redoLatestEntry()).toBe(true);
    expect(history.getState().undo).toHaveLength(1);
    expect(loadFileMoveJournal()).toMatchObject({ run: null, redo: [] });
  });

  it("a change that clears redo clears the journal's redo too: the undone move does not come back for redo after the next sync", async () => {
    saveFileMoveJournal(moved(EMPTY_FILE_MOVE_JOURNAL, 1));
    history.syncWithJournal();
    await history.undoLatestEntry();
    history.record({ type: "taskEdit", filePath: "/a.md", taskId: "t", previousContent: "x" });
    expect(loadFileMoveJournal().redo).toHaveLength(1);
    history.record(boardMove(1));
    history.syncWithJournal();
    expect(history.getState().redo).toEqual([]);
    expect(loadFileMoveJournal().redo).toEqual([]);
  });

  it("refuses while a journal run is active", async () => {
    saveFileMoveJournal({ ...moved(EMPTY_FILE_MOVE_JOURNAL, 1), run: { id: "r", mode: "do", message: "m", steps: [{ filePath: "/x", to: "B" }], records: [] } });
    history.syncWithJournal();
    expect(await history.undoLatestEntry()).toBe(false);
    expect(history.getState().undo).toHaveLength(1);
  });
});

describe("list entries", () => {
  it("restores a reordered list only while it still holds the reorder", () => {
    const restored: string[][] = [];
    const entry = { snapshot: ["a", "b"], next: ["b", "a"] };
    expect(undoListChange(entry, ["b", "a", "c"], (list) => restored.push(list))).toBe(false);
    expect(undoListChange(entry, ["b", "a"], (list) => restored.push(list))).toBe(true);
    expect(restored).toEqual([["a", "b"]]);
  });
});

describe("handlers plugged in by kind", () => {
  it("undoes with the plugged handler, and after its removal says it cannot", async () => {
    const bare = new AppHistory(notices);
    const restored: unknown[] = [];
    const remove = bare.handle("fileTree", (entry) => (restored.push(entry.snapshot), true));
    bare.record({ type: "fileTree", snapshot: ["tree"] }, "Removed from sidebar");
    expect(await bare.undoLatestEntry()).toBe(true);
    expect(restored).toEqual([["tree"]]);
    expect(notices.getState().undoToast).toBeNull();

    remove();
    bare.record({ type: "fileTree", snapshot: ["again"] });
    expect(await bare.undoLatestEntry()).toBe(false);
    expect(bare.getState().undo).toHaveLength(1);
  });

  it("a removal leaves a handler plugged in later in place", () => {
    const bare = new AppHistory(notices);
    const first = () => true;
    const second = () => true;
    const removeFirst = bare.handle("boardMove", first);
    bare.handle("boardMove", second);
    removeFirst();
    expect(bare.ports.undo.boardMove).toBe(second);
  });
});

describe("offers that go stale", () => {
  it("typing in the document hides its editor operation's toast, not another document's", () => {
    history.record({ type: "documentEdit", undoId: "edit-1", filePath: "/a.md" }, "Moved page");
    history.documentEdited("/b.md");
    expect(notices.getState().undoToast?.message).toBe("Moved page");
    history.documentEdited("/a.md");
    expect(notices.getState().undoToast).toBeNull();
  });

  it("a Next toast hides when the list changes to something other than what the change left", () => {
    history.record({ type: "nextFiles", snapshot: ["/b", "/a"], next: ["/a", "/b"] }, "Reordered Next");
    history.nextFilesChanged(["/a", "/b"]);
    expect(notices.getState().undoToast?.message).toBe("Reordered Next");
    history.nextFilesChanged(["/a", "/b", "/c"]);
    expect(notices.getState().undoToast).toBeNull();
  });

  it("a trash entry whose items left the trash is dropped with its toast; others stay", () => {
    const gone: HistoryEntry = { type: "panelTrash", filePath: "/a.md", area: "notes", itemIds: ["n1"], deletedAt: "2026-01-01T00:00:00.000Z" };
    const kept: HistoryEntry = { type: "panelTrash", filePath: "/b.md", area: "notes", itemIds: ["n2"], deletedAt: "2026-01-01T00:00:00.000Z" };
    history.record(kept);
    history.record(gone, "Moved note to trash");
    history.dropStaleTrash((entry) => entry.filePath === "/b.md");
    expect(history.getState().undo).toEqual([kept]);
    expect(notices.getState().undoToast).toBeNull();
  });
});

describe("Project and Folder renames across the page's reloads", () => {
  const folderRename: FileRenameEntry = {
    type: "fileRename", undoId: "layout-rename-1", fromPath: "/lib/A -- Project/Notes -- Folder", toPath: "/lib/A -- Project/Journal -- Folder",
    layout: { kind: "folder", id: "group-notes", fromName: "Notes", toName: "Journal" },
  };
  /** The history of the page after a reload: new notices, the same session storage. */
  const nextPage = () => {
    notices = new NoticeCenter<HistoryEntry>();
    const page = new AppHistory(notices, { undo: { fileRename: () => true } }, { storage: sessionStorage });
    page.ports.redoFileRename = () => true;
    page.restoreAcrossReload();
    page.syncWithJournal();
    return page;
  };

  it("keeps a rename on its stack through each reload of its undo and redo, with the toast the last page showed", async () => {
    let page = nextPage();
    page.record(boardMove(1));
    page.record(folderRename, "Renamed to Journal");
    // The board move lives in this page only; the rename and its toast come back.
    page = nextPage();
    expect(page.getState()).toEqual({ undo: [folderRename], redo: [] });
    expect(notices.getState().undoToast).toMatchObject({ message: "Renamed to Journal", entry: folderRename });
    // Offered once: the reload after that shows it no more.
    page = nextPage();
    expect(notices.getState().undoToast).toBeNull();

    expect(await page.undoLatestEntry()).toBe(true);
    page = nextPage();
    expect(page.getState()).toEqual({ undo: [], redo: [folderRename] });
    expect(notices.getState().undoToast).toBeNull();

    expect(await page.redoLatestEntry()).toBe(true);
    page = nextPage();
    expect(page.getState()).toEqual({ undo: [folderRename], redo: [] });
    expect(notices.getState().undoToast?.message).toBe("Renamed to Journal");
  });

  it("keeps the order of renames and journal moves, and a page that has not taken them back yet leaves them stored", async () => {
    saveFileMoveJournal(recordFileMove(EMPTY_FILE_MOVE_JOURNAL, { fromPath: "/lib/A/1.md", toPath: "/lib/B/1.md", from: "A" }, "Moved file to another folder", "file-move-1"));
    let page = nextPage();
    page.record(folderRename, "Renamed to Journal");
    // Recording before restoring (a page still starting) never wipes what the last page kept.
    new AppHistory(notices, { undo: {} }, { storage: sessionStorage }).record(boardMove(2));
    page = nextPage();
    expect(page.getState().undo).toEqual([{ type: "fileRelocation", undoId: "file-move-1" }, folderRename]);
  });

  it("a document rename lives in its page only, and its toast names the file", () => {
    const page = nextPage();
    const documentRename: FileRenameEntry = { type: "fileRename", undoId: "file-rename-2", fromPath: "/lib/Plan.md", toPath: "/lib/Budget.md" };
    page.record(documentRename, renamedToast(documentRename));
    expect(notices.getState().undoToast?.message).toBe("Renamed to Budget.md");
    expect(nextPage().getState().undo).toEqual([]);
    expect(renamedToast(folderRename)).toBe("Renamed to Journal");
  });
});
