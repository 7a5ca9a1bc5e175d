import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  EMPTY_FILE_MOVE_JOURNAL, FILE_MOVE_JOURNAL_KEY, continueFileMoveRun, finishFileMoveRun, loadFileMoveJournal, nextFileMoveStep,
  recordFileMove, saveFileMoveJournal, startFileMoveReplay, startFileMoveRun, type FileMoveEntry, type FileMoveJournal,
} from "../../../src/stores/fileMoves";

const record = (n: number, withOrigin = true) => ({
  fromPath: `/lib/A/${n}.md`,
  toPath: `/lib/B/${n}.md`,
  ...(withOrigin ? { from: { folder: "A" }, fromIndex: n, fromBoard: { column: n } } : {}),
});
const entry = (id: string, records = [record(1)]): FileMoveEntry => ({ id, message: "Moved file to another folder", records });
const journalWith = (change: Partial<FileMoveJournal>): FileMoveJournal => ({ ...EMPTY_FILE_MOVE_JOURNAL, ...change });

beforeEach(() => sessionStorage.clear());

describe("loading the journal", () => {
  it.each([
    ["nothing stored", undefined],
    ["unreadable JSON", "{"],
    ["a list", "[]"],
    ["wrong member types", JSON.stringify({ undo: {}, redo: "x", run: { id: "r" }, toast: 5 })],
    ["entries and a run whose records are no list", JSON.stringify({ undo: [{ id: "a", records: {} }, null], redo: [{ id: "b" }], run: { id: "r", steps: [], records: 3 } })],
  ])("reads %s as the empty journal", (_name, stored) => {
    if (stored !== undefined) sessionStorage.setItem(FILE_MOVE_JOURNAL_KEY, stored);
    expect(loadFileMoveJournal()).toEqual(EMPTY_FILE_MOVE_JOURNAL);
  });

  it("counts unreachable storage as empty and ignores failed saves", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); } } as unknown as Storage;
    expect(loadFileMoveJournal(broken)).toEqual(EMPTY_FILE_MOVE_JOURNAL);
    expect(() => saveFileMoveJournal(journalWith({ toast: "x" }), broken)).not.toThrow();
  });
});

describe("journal transitions", () => {
  it("undoes an entry of three moves newest first, each back to its origin, and offers it for redo", () => {
    const moved = entry("e1", [record(1), record(2), record(3)]);
    let journal = startFileMoveReplay(journalWith({ undo: [moved] }), "undo", undefined, "run-1");
    expect(journal.undo).toEqual([]);
    expect(journal.run?.steps).toEqual([3, 2, 1].map((n) => ({ filePath: `/lib/B/${n}.md`, to: { folder: "A" }, insertIndex: n, boardDrop: { column: n } })));
    for (let step = nextFileMoveStep(journal); step.step; step = nextFileMoveStep(journal)) {
      journal = recordFileMove(step.journal, { fromPath: step.step.filePath, toPath: step.step.filePath.replace("/B/", "/A/") }, "ignored in a run");
    }
    journal = finishFileMoveRun(journal);
    expect(journal).toMatchObject({ run: null, undo: [], toast: "run-1" });
    expect(journal.redo).toEqual([{ id: "run-1", message: "Moved file to another folder", records: expect.any(Array) }]);
    expect(journal.redo[0].records.map((r) => r.fromPath)).toEqual(["/lib/B/3.md", "/lib/B/2.md", "/lib/B/1.md"]);
  });

  it("puts an entry back when its undo moved nothing, and records without origin give no step", () => {
    const moved = entry("e1", [record(1, false)]);
    const started = startFileMoveReplay(journalWith({ undo: [entry("e0"), moved] }), "undo", "e1");
    expect(started.run?.steps).toEqual([]);
    expect(finishFileMoveRun(started).undo.map((e) => e.id)).toEqual(["e0", "e1"]);
    expect(startFileMoveReplay(EMPTY_FILE_MOVE_JOURNAL, "redo")).toBe(EMPTY_FILE_MOVE_JOURNAL);
  });

  it("keeps the newest 50 entries: a fifty-first drops the oldest", () => {
    let journal = journalWith({ redo: [entry("old-redo")] });
    for (let n = 1; n <= 51; n += 1) journal = recordFileMove(journal, record(n), "Moved file into the Project", `e${n}`);
    expect(journal.undo).toHaveLength(50);
    expect(journal.undo[0].id).toBe("e2");
    expect(journal).toMatchObject({ redo: [], toast: "e51" });
  });

  it("starts a run only with steps and when none is active", () => {
    const step = { filePath: "/lib/a.md", to: "B" };
    expect(startFileMoveRun(EMPTY_FILE_MOVE_JOURNAL, [], "m")).toBe(EMPTY_FILE_MOVE_JOURNAL);
    const running = startFileMoveRun(EMPTY_FILE_MOVE_JOURNAL, [step], "m", "run-1");
    expect(running.run).toEqual({ id: "run-1", mode: "do", message: "m", steps: [step], records: [] });
    expect(startFileMoveRun(running, [step], "other")).toBe(running);
  });

  it("a finished do run clears redo, a finished redo keeps it", () => {
    const base = journalWith({ redo: [entry("r1"), entry("r2")] });
    const did = finishFileMoveRun(recordFileMove(startFileMoveRun(base, [{ filePath: "/x", to: "B" }], "m", "d1"), record(1), "m"));
    expect(did).toMatchObject({ redo: [], undo: [{ id: "d1" }], toast: "d1" });
    const redone = finishFileMoveRun(recordFileMove(startFileMoveReplay(base, "redo", "r2", "rr"), record(1), "m"));
    expect(redone).toMatchObject({ redo: [{ id: "r1" }], undo: [{ id: "rr" }] });
  });
});

describe("running across reloads", () => {
  it("resumes an interrupted run with the remaining steps on the next load", async () => {
    const steps = [1, 2, 3].map((n) => ({ filePath: `/lib/A/${n}.md`, to: "B" }));
    saveFileMoveJournal(startFileMoveRun(EMPTY_FILE_MOVE_JOURNAL, steps, "Moved files", "run-1"));
    const performed: string[] = [];
    const move = async (step: { filePath: string }) => {
      performed.push(step.filePath);
      saveFileMoveJournal(recordFileMove(loadFileMoveJournal(), { fromPath: step.filePath, toPath: step.filePath.replace("/A/", "/B/") }, "m"));
    };

    // The first page moves one file and is then reloaded: its runner never resumes.
    void continueFileMoveRun({ performMove: (step) => move(step).then(() => new Promise<void>(() => undefined)) });
    await vi.waitFor(() => expect(performed).toHaveLength(1));

    const onFinished = vi.fn();
    await continueFileMoveRun({ performMove: move, onFinished });
    expect(performed).toEqual(steps.map((step) => step.filePath));
    const finished = loadFileMoveJournal();
    expect(onFinished).toHaveBeenCalledWith(finished);
    expect(finished).toMatchObject({ run: null, toast: "run-1", undo: [{ id: "run-1", message: "Moved files" }] });
    expect(finished.undo[0].records.map((r) => r.toPath)).toEqual(["/lib/B/1.md", "/lib/B/2.md", "/lib/B/3.md"]);
  });

  it("skips a step whose move fails and keeps the moves that worked", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    saveFileMoveJournal(startFileMoveReplay(journalWith({ undo: [entry("e1")] }), "undo"));
    await continueFileMoveRun({ performMove: () => Promise.reject(new Error("gone")) });
    expect(loadFileMoveJournal()).toMatchObject({ run: null, undo: [{ id: "e1" }], redo: [] });
  });
});
