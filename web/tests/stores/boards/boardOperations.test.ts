// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardCard, BoardRecord, ProjectRecord } from "../../../src/model/appState/types";
import { defaultColumns } from "../../../src/model/planner";
import { createStateCell } from "../../../src/stores/activation";
import { AppHistory } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import { BoardOperations, BOARD_TEXTS } from "../../../src/stores/boards/boardOperations";
import { boardPickerEntries } from "../../../src/stores/boards/pickerEntries";
import { consolidationOffer, IMPORT_REFUSALS, importToast } from "../../../src/stores/boards/legacyImport";
import { installFrameHistoryHandlers } from "../../../src/app/historyHandlers";

const project = (id: string, name = id): ProjectRecord => ({ id, name, createdAt: "", groupIds: [], folderPaths: [], filePaths: [], defaultBoardId: `board-project-${id}` });
const board = (id: string, extra: Partial<BoardRecord> = {}): BoardRecord => ({ id, name: id, createdAt: "", columns: defaultColumns(id), ...extra });
const file = (filePath: string): BoardCard => ({ kind: "file", filePath });

function setup(extra: Record<string, unknown> = {}) {
  const settings = createStateCell<Record<string, unknown>>({
    projects: [project("p", "Launch"), project("q", "Home")],
    fileGroups: [],
    activeProjectIds: ["p"],
    boards: [
      board("board-default", { name: "All projects", role: "default" }),
      board("board-project-p", { name: "Launch", role: "default", projectId: "p" }),
      board("board-project-q", { name: "Home", role: "default", projectId: "q" }),
      board("old", { name: "Sprint", role: "optional", projectId: "p", archivedAt: "2026-01-01T00:00:00.000Z" }),
    ],
    activeBoardId: "board-project-p",
    ...extra,
  });
  const notices = new NoticeCenter<any>();
  const history = new AppHistory(notices);
  const updateSettings = (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch }));
  installFrameHistoryHandlers(history, { settings: () => settings.get(), updateSettings, activeFile: () => null, changeMetadata: async () => false, editorUndo: () => false, rename: async () => false, renameLayout: async () => false });
  const toasts: string[] = [];
  let id = 0;
  const ops = new BoardOperations({
    settings: () => settings.get(),
    updateSettings,
    history,
    showErrorToast: (text) => toasts.push(text),
    now: () => Date.UTC(2026, 2, 4),
    uuid: () => `u${++id}`,
  });
  const boards = () => settings.get().boards as BoardRecord[];
  const named = (name: string) => boards().find((b) => b.name === name && b.archivedAt === undefined);
  return { settings, ops, history, notices, toasts, boards, named };
}

describe("optional boards", () => {
  it.each([
    ["a blank name", ["p"], "  ", BOARD_TEXTS.enterName],
    ["a name the Project's default board has, in other letters", ["p"], "LAUNCH", BOARD_TEXTS.nameTaken],
    ["no single Project selected", ["p", "q"], "Next", BOARD_TEXTS.chooseProject],
    ["no Project selected", [], "Next", BOARD_TEXTS.chooseProject],
  ])("refuses %s", (_, active, name, error) => {
    const { ops, boards, settings } = setup({ activeProjectIds: active });
    const before = boards();
    expect(ops.createOptionalBoard(name)).toEqual({ error });
    expect(settings.get().boards).toBe(before);
  });

  it("creates one named like an archived board, with the default columns, and makes it current", () => {
    const { ops, named, settings } = setup();
    expect(ops.createOptionalBoard(" Sprint ")).toEqual({ boardId: "board-u1" });
    expect(named("Sprint")).toMatchObject({ id: "board-u1", role: "optional", projectId: "p", columns: defaultColumns("board-u1") });
    expect(settings.get().activeBoardId).toBe("board-u1");
    expect(settings.get().activeProjectIds).toEqual(["p"]);
  });

  it("renames only optional boards, to a name free in their Project", () => {
    const { ops, boards } = setup();
    ops.createOptionalBoard("Sprint");
    ops.createOptionalBoard("Backlog");
    expect(ops.renameBoard("board-u1", "backlog")).toBe(false);
    expect(ops.renameBoard("board-u1", "")).toBe(false);
    expect(ops.renameBoard("board-project-p", "Other")).toBe(false);
    expect(ops.renameBoard("board-u1", "Home")).toBe(true); // the other Project's board name is free here
    expect(boards().find((b) => b.id === "board-u1")!.name).toBe("Home");
  });

  it("duplicates with the cards, counting copies up until the name is free", () => {
    const { ops, named, settings } = setup();
    ops.moveCard("board-project-p", file("/a.md"), undefined, "board-project-p-doing", 0);
    expect(ops.duplicateBoard("board-project-p")).toBe("board-u1");
    expect(ops.duplicateBoard("board-project-p")).toBe("board-u2");
    expect(named("Launch copy 2")?.role).toBe("optional");
    const copy = named("Launch copy")!;
    expect(copy.columns[1]!.filePaths).toEqual(["/a.md"]);
    // The copy's cards are its own.
    ops.moveCard(copy.id, file("/a.md"), copy.columns[1]!.id, copy.columns[0]!.id, 0);
    expect(named("Launch")!.columns[1]!.filePaths).toEqual(["/a.md"]);
    expect(settings.get().activeBoardId).toBe("board-u2");
    expect(ops.duplicateBoard("board-default")).toBeNull();
  });

  it("archives an optional board and falls back to its Project's board", () => {
    const { ops, settings, boards } = setup();
    ops.createOptionalBoard("Sprint");
    ops.archiveBoard("board-u1");
    expect(boards().find((b) => b.id === "board-u1")!.archivedAt).toBe("2026-03-04T00:00:00.000Z");
    expect(settings.get().activeBoardId).toBe("board-project-p");
  });
});

describe("cards", () => {
  it("a move is recorded with its toast and undone whole", async () => {
    const { ops, history, notices, boards } = setup();
    ops.addFileCard("board-project-p", "board-project-p-todo", "/a.md");
    ops.addFileCard("board-project-p", "board-project-p-todo", "/b.md");
    const before = boards();
    expect(ops.moveCard("board-project-p", file("/a.md"), "board-project-p-todo", "board-project-p-todo", 2)).toBe(true);
    expect(boards().find((b) => b.id === "board-project-p")!.columns[0]!.filePaths).toEqual(["/b.md", "/a.md"]);
    expect(notices.getState().undoToast?.message).toBe("Moved board card");
    await history.undoLatestEntry();
    expect(boards()).toEqual(before);
  });

  it("a card dropped where it stands in a column loaded from disk records nothing", () => {
    const loaded = board("board-project-p", { name: "Launch", role: "default", projectId: "p" });
    loaded.columns[0] = { ...loaded.columns[0]!, filePaths: ["/a.md", "/b.md"], cardOrder: [] };
    const { ops, history, notices, settings } = setup();
    settings.update((s) => ({ ...s, boards: (s.boards as BoardRecord[]).map((b) => (b.id === loaded.id ? loaded : b)) }));
    const before = settings.get().boards;
    expect(ops.moveCard("board-project-p", file("/a.md"), "board-project-p-todo", "board-project-p-todo", 0)).toBe(false);
    expect(settings.get().boards).toBe(before);
    expect(history.getState().undo).toHaveLength(0);
    expect(notices.getState().undoToast).toBeFalsy();
  });

  it("two changes in the same millisecond stay two undo steps", async () => {
    const { ops, history, boards } = setup();
    ops.addFileCard("board-project-p", "board-project-p-todo", "/a.md");
    ops.addFileCard("board-project-p", "board-project-p-todo", "/b.md");
    const before = boards();
    ops.moveCard("board-project-p", file("/a.md"), "board-project-p-todo", "board-project-p-todo", 2);
    const between = boards();
    ops.moveCard("board-project-p", file("/b.md"), "board-project-p-todo", "board-project-p-todo", 2);
    expect(history.getState().undo).toHaveLength(2);
    await history.undoLatestEntry();
    expect(boards()).toEqual(between);
    expect(await history.undoLatestEntry()).toBe(true);
    expect(boards()).toEqual(before);
  });

  it("adds a task's card at the end of a column or at an index, recorded as Added task to Board, and nothing for a column that is gone", async () => {
    const { ops, history, notices, boards } = setup();
    ops.addFileCard("board-project-p", "board-project-p-todo", "/a.md");
    const before = boards();
    expect(ops.addTaskCard("board-project-p", "board-project-p-todo", "t1", "/b.md")).toBe(true);
    expect(boards().find((b) => b.id === "board-project-p")!.columns[0]!.cardOrder).toEqual([file("/a.md"), { kind: "task", taskId: "t1", filePath: "/b.md" }]);
    expect(notices.getState().undoToast?.message).toBe("Added task to Board");
    await history.undoLatestEntry();
    expect(boards()).toEqual(before);
    expect(ops.addTaskCard("board-project-p", "gone", "t1", "/b.md")).toBe(false);
    // At an index: before the card there.
    expect(ops.addTaskCard("board-project-p", "board-project-p-todo", "t2", "/b.md", 0)).toBe(true);
    expect(boards().find((b) => b.id === "board-project-p")!.columns[0]!.cardOrder[0]).toEqual({ kind: "task", taskId: "t2", filePath: "/b.md" });
  });

  it("sorts by completion time, cards without one last, and says so when nothing changes", () => {
    const { ops, toasts, boards } = setup();
    for (const path of ["/none.md", "/late.md", "/early.md"]) ops.addFileCard("board-project-p", "board-project-p-done", path);
    const done: Record<string, string> = { "/late.md": "2026-03-03T00:00:00Z", "/early.md": "2026-03-01T00:00:00Z" };
    const at = (card: BoardCard) => done[card.filePath];
    const order = () => boards().find((b) => b.id === "board-project-p")!.columns[2]!.filePaths;
    ops.sortColumn("board-project-p", "board-project-p-done", "oldest", at);
    expect(order()).toEqual(["/early.md", "/late.md", "/none.md"]);
    ops.sortColumn("board-project-p", "board-project-p-done", "oldest", at);
    expect(toasts).toEqual(["This column is already oldest first."]);
    ops.sortColumn("board-project-p", "board-project-p-done", "newest", at);
    expect(order()).toEqual(["/late.md", "/early.md", "/none.md"]);
  });
});

describe("the Boards picker's entries", () => {
  it("lists the selection's default, then optional boards of the selected Project first, then linked and recovery boards", () => {
    const projects = [project("p", "Launch"), project("q", "Home")];
    const folders = [{ id: "f", name: "Drafts", filePaths: [], createdAt: new Date(0) }];
    const boards = [
      board("board-default", { name: "All projects", role: "default" }),
      board("board-project-p", { name: "Launch", role: "default", projectId: "p" }),
      board("board-project-q", { name: "Home", role: "default", projectId: "q" }),
      board("hq", { name: "Chores", role: "optional", projectId: "q" }),
      board("hp", { name: "Sprint", role: "optional", projectId: "p" }),
      board("gone", { name: "Gone", role: "optional", projectId: "p", archivedAt: "x" }),
      board("lf", { name: "Folder board", role: "linked-group", groupId: "f" }),
      board("lx", { name: "Lost", role: "linked-group", groupId: "missing" }),
      board("rx", { name: "Old", role: "recovery", projectId: "zzz" }),
    ];
    expect(boardPickerEntries(projects, folders, boards, ["p"]).map((e) => [e.label, e.section, e.context, e.status ?? ""])).toEqual([
      ["Launch", "default", "Project · Launch", "Default"],
      ["Sprint", "other", "Project · Launch", "Current Project"],
      ["Chores", "other", "Project · Home", ""],
      ["Drafts", "linked", "Folder · Drafts", "Linked"],
      ["Lost", "linked", "Former Folder · recovery", "Legacy"],
      ["Old", "recovery", "Former Project · zzz", "Recovery"],
    ]);
    expect(boardPickerEntries(projects, folders, boards, [])[0]).toMatchObject({ label: "All projects", context: "Workspace · All Projects" });
  });
});

describe("importing legacy Folder boards", () => {
  const legacy = () => {
    const cols = defaultColumns("legacy-a");
    cols[0] = { ...cols[0]!, filePaths: ["/p/a.md", "/elsewhere/x.md"] };
    cols[2] = { ...cols[2]!, name: "Shipped", filePaths: ["/p/b.md"] };
    return {
      fileGroups: [
        { id: "g1", name: "Design", projectId: "p", filePaths: ["/p/a.md", "/p/b.md"], createdAt: new Date(0), boardNavigationEnabled: true },
        { id: "g2", name: "Ops", projectId: "q", filePaths: [], createdAt: new Date(0) },
      ],
      projects: [project("p", "Launch"), { ...project("q", "Home"), links: { groupIds: ["g1"], folderPaths: [], filePaths: [] } }],
      plannerAssignments: [{ day: "Monday", filePaths: [], plannerTasks: [], boardColumns: [{ id: "r", boardId: "legacy-a", columnId: "legacy-a-todo" }] }],
      boards: [
        board("board-project-p", { name: "Launch", role: "default", projectId: "p" }),
        board("board-project-q", { name: "Home", role: "default", projectId: "q" }),
        board("legacy-a", { name: "Design board", role: "linked-group", groupId: "g1", columns: cols }),
        board("legacy-q", { name: "Ops", role: "linked-group", groupId: "g2" }),
      ],
    };
  };

  it("offers the Project's linked Folder boards with their counts, sharing and planner references", () => {
    const { settings } = setup(legacy());
    expect(consolidationOffer(settings.get(), "p")).toEqual({
      projectId: "p", projectName: "Launch", destinationBoardId: "board-project-p", destinationBoardName: "Launch",
      sources: [{ boardId: "legacy-a", boardName: "Design board", groupName: "Design", cardCount: 3, columnCount: 3, sharedProjectNames: ["Home"], plannerReferenceCount: 1 }],
    });
    expect(consolidationOffer(settings.get(), "q")?.sources.map((s) => s.boardId)).toEqual(["legacy-q"]);
  });

  it("imports the Project's cards, retires the source and its Folder's board navigation, and undoes whole", async () => {
    const { ops, boards, settings, notices, history } = setup(legacy());
    const before = settings.get();
    expect(ops.importLegacyBoards({ projectId: "p", destinationBoardId: "board-project-p", sourceBoardIds: ["legacy-a"] })).toBe(true);
    const target = boards().find((b) => b.id === "board-project-p")!;
    expect(target.columns.map((c) => c.name)).toEqual(["To Do", "Doing", "Done", "Shipped"]);
    expect(target.columns[0]!.filePaths).toEqual(["/p/a.md"]);
    expect(boards().find((b) => b.id === "legacy-a")!.archivedAt).toBeDefined();
    expect((settings.get().fileGroups as { boardNavigationEnabled?: boolean }[])[0]!.boardNavigationEnabled).toBe(false);
    expect(notices.getState().undoToast?.message).toBe("Imported 2 new cards and retired 1 legacy Board; 1 out-of-Project card was skipped");
    await history.undoLatestEntry();
    expect(settings.get().boards).toEqual(before.boards);
    expect(settings.get().fileGroups).toEqual(before.fileGroups);
  });

  it.each([
    ["a document the Project links", { groupIds: [], folderPaths: [], filePaths: ["/elsewhere/x.md"] }],
    ["a document under a folder the Project links", { groupIds: [], folderPaths: ["/elsewhere"], filePaths: [] }],
  ])("counts %s as the Project's, as the board does", (_, links) => {
    const base = legacy();
    const { ops, boards, notices } = setup({ ...base, projects: [{ ...project("p", "Launch"), links }, base.projects[1]] });
    expect(ops.importLegacyBoards({ projectId: "p", destinationBoardId: "board-project-p", sourceBoardIds: ["legacy-a"] })).toBe(true);
    expect(boards().find((b) => b.id === "board-project-p")!.columns[0]!.filePaths).toEqual(["/p/a.md", "/elsewhere/x.md"]);
    expect(notices.getState().undoToast?.message).toBe("Imported 3 new cards and retired 1 legacy Board");
  });

  it.each([
    ["the default board changed", { destinationBoardId: "board-project-q", sourceBoardIds: ["legacy-a"] }, IMPORT_REFUSALS.destinationChanged],
    ["a source is not the Project's", { destinationBoardId: "board-project-p", sourceBoardIds: ["legacy-q"] }, IMPORT_REFUSALS.sourcesChanged],
    ["nothing chosen", { destinationBoardId: "board-project-p", sourceBoardIds: [] }, IMPORT_REFUSALS.nothingChanged],
  ])("refuses when %s and changes nothing", (_, request, text) => {
    const { ops, toasts, settings } = setup(legacy());
    const before = settings.get();
    expect(ops.importLegacyBoards({ projectId: "p", ...request })).toBe(false);
    expect(toasts).toEqual([text]);
    expect(settings.get()).toBe(before);
  });

  it.each([
    [[1, 0, 0, 0], "Imported 1 new card"],
    [[0, 2, 1, 0], "Imported 0 new cards and retired 2 legacy Boards; 1 duplicate was skipped"],
    [[3, 1, 2, 2], "Imported 3 new cards and retired 1 legacy Board; 2 duplicates were skipped; 2 out-of-Project cards were skipped"],
  ] as const)("toast %j", ([imported, retired, duplicates, outside], text) => {
    expect(importToast(imported, retired, duplicates, outside)).toBe(text);
  });
});

describe("the board's scope", () => {
  it("is the current tab's Projects: the Board button makes that Project's default board current and leaves the selection alone", () => {
    const { settings, history } = setup({ activeProjectIds: ["p", "q"], activeBoardId: "none" });
    const updateSettings = (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch }));
    let scope = ["q"];
    const ops = new BoardOperations({
      settings: () => settings.get(), updateSettings, history, showErrorToast: () => undefined, now: () => 0, uuid: () => "u", scopeProjectIds: () => scope,
    });
    expect(ops.activeBoard()?.id).toBe("board-project-q");
    ops.selectFittingBoard();
    expect(settings.get()).toMatchObject({ activeBoardId: "board-project-q", activeProjectIds: ["p", "q"] });
    // All Projects at once (or a Project that is gone): the workspace board.
    scope = ["p", "q", "gone"];
    ops.selectFittingBoard();
    expect(settings.get().activeBoardId).toBe("board-default");
  });
});
