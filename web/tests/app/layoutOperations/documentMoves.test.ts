import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentMoves, type NameRequest } from "../../../src/app/layoutOperations/documentMoves";
import type { LayoutOperation, LayoutRunner, Prepared } from "../../../src/app/layoutOperations/runner";
import { loadFileMoveJournal, saveFileMoveJournal, startFileMoveReplay, startFileMoveRun, type FileMoveJournal } from "../../../src/stores/fileMoves";
import { RENAME_FAILED, RESOURCES_MOVE_TOGETHER } from "../../../src/stores/sidebar";
import { AppHistory, PENDING_WAIT_MS, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

type Rec = Record<string, any>;
const NOTES = "/l/A -- Project/Notes -- Folder";
const state = (): Rec => ({
  homeFolder: "/l",
  projects: [{ id: "p", name: "A", folderPath: "/l/A -- Project" }],
  fileGroups: [{ id: "g", name: "Notes", folderPath: NOTES, projectId: "p", filePaths: [] }],
  boards: [],
  projectLayout: { migrationStatus: "organized" },
});

function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), removeItem: (k: string) => void map.delete(k) } as Storage;
}

/**
 * Runs each operation as far as sending and reports it committed without a reload, so a batch goes on.
 * `transaction`: the runner's work, which ends committed or refused; `reloads`: a commit reloads the page.
 * `history`: the undo history the moves hold back and the journal's runs are recorded in.
 */
function harness(
  options: {
    taken?: string[]; chosen?: string | null; record?: Rec; resources?: boolean;
    history?: AppHistory; storage?: Storage; transaction?: () => Promise<boolean>; reloads?: boolean;
  } = {},
) {
  const sent: Rec[] = [];
  const states: Rec[] = [];
  const refusals: string[] = [];
  const storage = options.storage ?? memoryStorage();
  const record = options.record ?? state();
  const runner = {
    run: async (op: LayoutOperation) => {
      const refusal = op.refuse?.() ?? null;
      if (refusal) return (refusals.push(refusal), false);
      if (options.transaction && !(await options.transaction())) return false;
      const scan = { rootPath: "/l", rootEntryToken: "t", projects: [{ id: "p", folderPath: "/l/A -- Project", entryToken: "tp" }], groups: [{ id: "g", folderPath: NOTES, entryToken: "tg" }], issues: [] };
      const prepared = { scan, documentWrites: [], expectedAppStateRevision: "r", appStateText: "{}", nextState: op.change(record, scan) } as unknown as Prepared;
      states.push((prepared as unknown as Rec).nextState);
      await op.beforeSend?.(prepared);
      sent.push((await op.send(prepared)) as Rec);
      op.committed?.({}, prepared);
      return options.reloads === true;
    },
    refuse: (text: string) => void refusals.push(text),
  } as unknown as LayoutRunner;
  const askName = vi.fn(async (_request: NameRequest) => options.chosen ?? null);
  const journalChanged = vi.fn((journal: FileMoveJournal) => options.history?.syncWithJournal(journal));
  const recordListMove = vi.fn();
  const moves = new DocumentMoves({
    runner,
    client: {
      pathExists: async (path: string) => (options.taken ?? []).includes(path),
      managedResourceFolder: async (path: string) => (options.resources ? path.replace(/\.md$/, "") : null),
      readDirectory: async () => ({}),
      entryTokens: { get: (path: string) => `token:${path}` },
      relocateFileWithAppStateV1: async (args: Rec) => args,
    } as never,
    state: () => record,
    library: () => "/l",
    now: () => new Date(0),
    confirm: async () => true,
    askName,
    updateState: () => undefined,
    recordListMove,
    journalChanged,
    recording: (work) => (options.history ? options.history.recording(work) : work()),
    storage,
  });
  return { moves, sent, states, refusals, askName, journalChanged, recordListMove, storage };
}

describe("moving documents into a Folder or a Project", () => {
  it("a board drop places the moved document's card in the same state change", async () => {
    const record = state();
    record.boards = [{ id: "b", name: "Board", columns: [{ id: "c", name: "To Do", filePaths: ["/l/x.md"], taskRefs: [], cardOrder: [] }] }];
    const h = harness({ record });
    await h.moves.move(["/l/y.md"], { kind: "folder", folderId: "g" }, { card: { boardId: "b", columnId: "c", index: 0 } });
    expect(h.states[0]!.boards[0].columns[0].cardOrder).toEqual([{ kind: "file", filePath: `${NOTES}/y.md` }, { kind: "file", filePath: "/l/x.md" }]);
    expect(h.states[0]!.fileGroups[0].filePaths).toEqual([`${NOTES}/y.md`]);
  });

  it("remembers the card's place on the Folder's board, and Undo puts the card back there", async () => {
    const moved = `${NOTES}/one.md`;
    const board = (doing: string[]) => ({
      id: "b", name: "Board", groupId: "g",
      columns: [
        { id: "todo", name: "To Do", filePaths: [], taskRefs: [], cardOrder: [] },
        { id: "doing", name: "Doing", filePaths: doing, taskRefs: [], cardOrder: doing.map((filePath) => ({ kind: "file", filePath })) },
      ],
    });
    const record = state();
    record.fileGroups[0].filePaths = [`${NOTES}/x.md`, moved];
    record.boards = [board([`${NOTES}/x.md`, moved])];
    const h = harness({ record });
    await h.moves.move([moved], { kind: "project", projectId: "p" });
    const journal = loadFileMoveJournal(h.storage);
    expect(journal.undo.at(-1)!.records).toEqual([
      { fromPath: moved, toPath: "/l/A -- Project/one.md", from: { kind: "folder", folderId: "g", index: 1 }, fromIndex: 1, fromBoard: { boardId: "b", columnId: "doing", index: 1 } },
    ]);

    saveFileMoveJournal(startFileMoveReplay(journal, "undo"), h.storage);
    const after = { ...record, fileGroups: [{ ...record.fileGroups[0], filePaths: [`${NOTES}/x.md`] }], boards: [board([`${NOTES}/x.md`])] };
    (h.moves as any).deps.state = () => after;
    (h.moves as any).deps.runner.run = async (op: LayoutOperation) => {
      h.states.push(op.change(after, {} as never));
      return false;
    };
    await h.moves.resume();
    expect(h.states[1]!.boards[0].columns[1].cardOrder).toEqual([{ kind: "file", filePath: `${NOTES}/x.md` }, { kind: "file", filePath: moved }]);
  });

  it("moves several documents as one journalled batch, one transaction each", async () => {
    const h = harness();
    await h.moves.move(["/l/A -- Project/one.md", "/l/A -- Project/two.md"], { kind: "folder", folderId: "g" });
    expect(h.sent.map((args) => [args.sourcePath, args.destinationPath, args.expectedDestinationGroupId, args.expectedEntryToken])).toEqual([
      ["/l/A -- Project/one.md", `${NOTES}/one.md`, "g", "token:/l/A -- Project/one.md"],
      ["/l/A -- Project/two.md", `${NOTES}/two.md`, "g", "token:/l/A -- Project/two.md"],
    ]);
    const journal = loadFileMoveJournal(h.storage);
    expect(journal.run).toBeNull();
    expect(journal.undo.at(-1)).toMatchObject({ message: "Moved 2 files to another folder", records: [{ toPath: `${NOTES}/one.md`, from: { kind: "project", projectId: "p" } }, { toPath: `${NOTES}/two.md` }] });
    expect(h.journalChanged).toHaveBeenCalledOnce();
  });

  it("offers a free name when the Folder has one of that name, and moves under the chosen one", async () => {
    const h = harness({ taken: [`${NOTES}/one.md`], chosen: "one 2.md" });
    await h.moves.move(["/l/A -- Project/one.md"], { kind: "folder", folderId: "g" });
    expect(h.askName.mock.calls[0]![0]).toMatchObject({ name: "one.md", targetKind: "Folder", targetName: "Notes", proposed: "one 2.md" });
    expect(h.sent[0]!.destinationPath).toBe(`${NOTES}/one 2.md`);
    expect(loadFileMoveJournal(h.storage).undo.at(-1)!.message).toBe("Moved file to another folder");
  });

  it("in a batch, skips a document whose name is taken and says so", async () => {
    const h = harness({ taken: [`${NOTES}/one.md`] });
    await h.moves.move(["/l/A -- Project/one.md", "/l/A -- Project/two.md"], { kind: "folder", folderId: "g" });
    expect(h.refusals).toEqual(["Skipped “one.md”: Notes already has a file with that name."]);
    expect(h.sent.map((args) => args.sourcePath)).toEqual(["/l/A -- Project/two.md"]);
  });

  it("moves into a Project's top level naming the Project", async () => {
    const record = state();
    record.fileGroups[0].filePaths = [`${NOTES}/one.md`];
    const h = harness({ record });
    await h.moves.move([`${NOTES}/one.md`], { kind: "project", projectId: "p" });
    expect(h.sent[0]).toMatchObject({ destinationPath: "/l/A -- Project/one.md", expectedDestinationProjectId: "p", expectedDestinationGroupId: null });
    expect(loadFileMoveJournal(h.storage).undo.at(-1)).toMatchObject({ message: "Moved file into the Project", records: [{ from: { kind: "folder", folderId: "g", index: 0 } }] });
  });

  it("changes only the lists when the document is already in the Folder's folder, and says why it cannot", async () => {
    const changes: Rec[] = [];
    const record = state();
    const h = harness({ record });
    (h.moves as any).deps.updateState = (change: (r: Rec) => Rec) => changes.push(change(record));
    await h.moves.move([`${NOTES}/one.md`], { kind: "folder", folderId: "g" });
    expect(changes[0]!.fileGroups[0].filePaths).toEqual([`${NOTES}/one.md`]);
    record.fileGroups[0].filePaths = [`${NOTES}/one.md`];
    await h.moves.move([`${NOTES}/one.md`], { kind: "folder", folderId: "g" });
    expect(h.refusals).toEqual(["A Folder move requires two different Folders."]);
    expect(h.sent).toEqual([]);
  });

  it("names the first document moved into a new Folder in its texts, and a failure keeps the Folder", async () => {
    const ops: LayoutOperation[] = [];
    const h = harness();
    (h.moves as any).deps.runner = { run: async (op: LayoutOperation) => (ops.push(op), false), refuse: () => undefined };
    (h.moves as any).deps.client.entryTokens = { get: () => undefined };
    await h.moves.move(["/l/A -- Project/one.md"], { kind: "folder", folderId: "g" }, { intoNewFolder: true, confirmed: true });
    const op = ops[0]!;
    expect([op.repairText, op.missingText, op.movedLabel, op.failureText!("Try again.")]).toEqual([
      "Project folders need repair before the initial file can be moved.",
      "The new Folder could not be verified before moving its file.",
      "moving the initial file into its Folder",
      "The Folder was created, but the file stayed where it was. Try again.",
    ]);
    await expect(op.beforeSend!({} as Prepared)).rejects.toThrow("The file changed before it could be moved into the new Folder.");
    expect(op.transferText!("the backup")).toBe("Wait for the backup to finish before moving this file.");
  });

  it("checks a new Folder's marker for its first document in its own words, also before Projects are organized", async () => {
    const ops: LayoutOperation[] = [];
    const record = { ...state(), projectLayout: { migrationStatus: "pending" } };
    const h = harness({ record });
    (h.moves as any).deps.runner = { run: async (op: LayoutOperation) => (ops.push(op), false), refuse: () => undefined };
    await h.moves.move(["/l/A -- Project/one.md"], { kind: "folder", folderId: "g" }, { intoNewFolder: true, confirmed: true });
    await h.moves.move(["/l/A -- Project/two.md"], { kind: "folder", folderId: "g" }, { confirmed: true });
    const [first, plain] = ops.map((op) => op.markers({} as never)[0]!);
    // A missing marker of a Folder just made enters repair with the operation's text; an older one only asks to organize first.
    expect([first!.missingRefusal, first!.movedRepair]).toEqual([
      undefined,
      "The new marked Folder moved before its first file could be assigned. Restart Velmar after restoring its folder or marker.",
    ]);
    expect(plain!.missingRefusal).toBe("Organize Projects before moving a file into this Folder.");
  });

  it("refuses documents that are not Markdown inside the library, and linked documents for a Project", async () => {
    const h = harness();
    await h.moves.move(["/l/A -- Project/picture.png"], { kind: "folder", folderId: "g" });
    await h.moves.move(["/elsewhere/one.md"], { kind: "project", projectId: "p" });
    expect(h.refusals).toEqual(["Only Markdown files inside the Velmar folder can move into a Folder.", "Only Markdown files inside the Velmar folder can move into a Project."]);
    expect(h.sent).toEqual([]);
  });

  it("changes only the lists for a linked document outside the library and for a reorder within one Folder, with Undo", async () => {
    const record = state();
    record.fileGroups = [
      { ...record.fileGroups[0], filePaths: [`${NOTES}/a.md`, `${NOTES}/b.md`] },
      { id: "h", name: "Home", folderPath: "/l/Home -- Folder", projectId: null, filePaths: ["/elsewhere/linked.md"] },
    ];
    record.boards = [{ id: "hb", name: "Home board", groupId: "h", columns: [{ id: "c", filePaths: ["/elsewhere/linked.md"], cardOrder: [] }] }];
    let current = record;
    const h = harness({ record });
    (h.moves as any).deps.state = () => current;
    (h.moves as any).deps.updateState = (change: (r: Rec) => Rec) => void (current = change(current));
    await h.moves.move(["/elsewhere/linked.md"], { kind: "folder", folderId: "g", index: 1 });
    expect(current.fileGroups.map((f: Rec) => f.filePaths)).toEqual([[`${NOTES}/a.md`, "/elsewhere/linked.md", `${NOTES}/b.md`], []]);
    expect(current.boards[0].columns[0].filePaths).toEqual([]);
    expect(h.recordListMove).toHaveBeenLastCalledWith({ fileGroups: record.fileGroups, boards: record.boards }, "Moved file to another folder");
    await h.moves.move([`${NOTES}/b.md`], { kind: "folder", folderId: "g", index: 0 });
    expect(current.fileGroups[0].filePaths).toEqual([`${NOTES}/b.md`, `${NOTES}/a.md`, "/elsewhere/linked.md"]);
    // A reorder says nothing, but can still be undone.
    expect(h.recordListMove).toHaveBeenLastCalledWith(expect.objectContaining({ fileGroups: expect.any(Array) }), undefined);
    expect(h.sent).toEqual([]);
    expect(h.refusals).toEqual([]);
  });
});

describe("renaming a document with a Resources folder where it lies", () => {
  it.each([
    ["in a Folder", `${NOTES}/Plan.md`, { expectedDestinationGroupId: "g", expectedDestinationProjectId: null }],
    ["at the library's top level", "/l/Plan.md", { expectedDestinationGroupId: null, expectedDestinationProjectId: null }],
    ["at a Project's top level", "/l/A -- Project/Plan.md", { expectedDestinationGroupId: null, expectedDestinationProjectId: "p" }],
  ])("%s: one relocation renames it and its Resources, the lists follow by the remaps alone, and Undo renames it back", async (_case, path, owner) => {
    const record = state();
    record.fileGroups[0].filePaths = [`${NOTES}/Other.md`, `${NOTES}/Plan.md`];
    const h = harness({ record, resources: true });
    const parent = path.slice(0, path.lastIndexOf("/"));
    expect(await h.moves.rename(path, "Budget.md")).toBe(false);
    expect(h.refusals).toEqual([]);
    expect(h.sent).toHaveLength(1);
    expect(h.sent[0]).toMatchObject({ sourcePath: path, destinationPath: `${parent}/Budget.md`, expectedDestinationParentPath: parent, ...owner });
    // The Folder's list is left to the path remaps: no move between Folders is made of a rename.
    expect(h.states[0]).toBe(record);
    const journal = loadFileMoveJournal(h.storage);
    expect(journal.undo.at(-1)).toMatchObject({ message: "Renamed to Budget.md", records: [{ fromPath: path, toPath: `${parent}/Budget.md` }] });

    // Undo: the journal's step names the old name, and the same relocation renames it back.
    saveFileMoveJournal(startFileMoveReplay(journal, "undo"), h.storage);
    (h.moves as any).deps.state = () => ({ ...record, fileGroups: [{ ...record.fileGroups[0], filePaths: [`${NOTES}/Other.md`, `${NOTES}/Budget.md`] }] });
    await h.moves.resume();
    expect(h.sent[1]).toMatchObject({ sourcePath: `${parent}/Budget.md`, destinationPath: path, ...owner });
  });

  it.each([
    ["refuses a document in a plain folder, which no relocation can carry", "/l/Notes/Plan.md", [], [RESOURCES_MOVE_TOGETHER]],
    ["refuses a name already taken beside it", "/l/Plan.md", ["/l/Budget.md"], [RENAME_FAILED]],
  ])("%s", async (_case, path, taken, refusals) => {
    const h = harness({ resources: true, taken });
    expect(await h.moves.rename(path, "Budget.md")).toBe(false);
    expect(h.refusals).toEqual(refusals);
    expect(h.sent).toEqual([]);
  });
});

describe("Ctrl+Z while a document is being moved", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["is held back through the transaction and, once it commits, until the page reloads", true, []],
    ["undoes the change before as soon as the transaction is refused", false, ["board move"]],
  ] as const)("%s", async (_what, commits, expected) => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const history = new AppHistory(new NoticeCenter<HistoryEntry>());
    const undone: string[] = [];
    history.handle("boardMove", () => (undone.push("board move"), true));
    history.record({ type: "boardMove", undoId: "board-move-1", previousBoards: [] });
    let finish!: () => void;
    const transaction = new Promise<void>((resolve) => (finish = resolve));
    const h = harness({ history, transaction: () => transaction.then(() => commits), reloads: true });
    const moving = h.moves.move(["/l/y.md"], { kind: "folder", folderId: "g" });
    await vi.advanceTimersByTimeAsync(0);

    const pressed = history.undoLatestEntry();
    // Held just short of the bound, the press has taken back nothing.
    await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
    expect(undone).toEqual([]);
    finish();
    await moving;
    await vi.advanceTimersByTimeAsync(1);
    // A reloading page drops the press at its bound; the next page offers the move's Undo.
    expect(await pressed).toBe(!commits);
    expect(undone).toEqual(expected);
  });

  it("waits for a batch continuing after a reload, then undoes the batch the journal recorded", async () => {
    vi.useFakeTimers();
    const storage = memoryStorage();
    const history = new AppHistory(new NoticeCenter<HistoryEntry>(), { undo: {} }, { storage });
    const undone: string[] = [];
    history.handle("boardMove", () => (undone.push("board move"), true));
    history.record({ type: "boardMove", undoId: "board-move-1", previousBoards: [] });
    const steps = ["one", "two"].map((name) => ({ filePath: `/l/A -- Project/${name}.md`, to: { kind: "folder" as const, folderId: "g" } }));
    saveFileMoveJournal(startFileMoveRun(loadFileMoveJournal(storage), steps, "Moved 2 files to another folder"), storage);
    let finish!: () => void;
    const transaction = new Promise<void>((resolve) => (finish = resolve));
    const h = harness({ history, storage, transaction: () => transaction.then(() => true) });
    history.provide({ runFileMoves: () => h.moves.resume() });
    const resuming = h.moves.resume();
    await vi.advanceTimersByTimeAsync(0);

    const pressed = history.undoLatestEntry();
    await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
    expect(undone).toEqual([]);
    finish();
    await resuming;
    expect(await pressed).toBe(true);
    // The batch went back through the journal; the change before it is still there to undo.
    expect(undone).toEqual([]);
    expect(h.sent.map((args) => args.destinationPath)).toEqual([`${NOTES}/one.md`, `${NOTES}/two.md`, "/l/A -- Project/two.md", "/l/A -- Project/one.md"]);
    expect(history.getState().undo.map((entry) => entry.type)).toEqual(["boardMove"]);
    expect(history.getState().redo.map((entry) => entry.type)).toEqual(["fileRelocation"]);
  });
});
