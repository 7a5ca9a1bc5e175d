// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../../src/model/appState";
import {
  boardShowsFile, consolidateLinkedBoards, folderFilterShows, placeFileInProjectFolder, showAllFolders, showOnlyFolder, toggleHiddenFolder, withColumnCards,
  type BoardScopeContext,
} from "../../../src/model/planner";

const project = (id: string, extra: Partial<ProjectRecord> = {}): ProjectRecord => ({ id, name: id, createdAt: "", groupIds: [], folderPaths: [], filePaths: [], ...extra });
const folder = (id: string, filePaths: string[], extra: Partial<FolderRecord> = {}): FolderRecord => ({ id, name: id, filePaths, createdAt: new Date(0), ...extra });
const board = (id: string, extra: Partial<BoardRecord> = {}): BoardRecord => ({ id, name: id, columns: [], createdAt: "", ...extra });

const organized: BoardScopeContext = {
  layout: { migrationStatus: "organized" },
  projects: [project("w", { folderPath: "/lib/Work", links: { groupIds: [], folderPaths: [], filePaths: ["/lib/Home/linked.md"] } }), project("h", { folderPath: "/lib/Home" })],
  folders: [folder("plans", ["/lib/Work/Plans/a.md"], { projectId: "w", folderPath: "/lib/Work/Plans" })],
};
const pending: BoardScopeContext = {
  layout: { migrationStatus: "pending" },
  projects: [project("w", { groupIds: ["plans"], links: { groupIds: ["plans"], folderPaths: ["/notes"], filePaths: [] } })],
  folders: [folder("plans", ["/elsewhere/p.md"], { projectId: null })],
};

describe("boardShowsFile", () => {
  it.each([
    ["an organized Project board shows its own files", organized, board("b", { projectId: "w", role: "default" }), "/lib/Work/x.md", true],
    ["and files the Project links", organized, board("b", { projectId: "w", role: "default" }), "/lib/Home/linked.md", true],
    ["but not another Project's files", organized, board("b", { projectId: "w", role: "default" }), "/lib/Home/other.md", false],
    ["a Project board before organizing shows the visible paths", pending, board("b", { projectId: "w", role: "optional" }), "/notes/n.md", true],
    ["including files of its linked Folders", pending, board("b", { projectId: "w", role: "optional" }), "/elsewhere/p.md", true],
    ["a Folder board shows only what its Folder lists", organized, board("f", { groupId: "plans", role: "linked-group" }), "/lib/Work/x.md", false],
    ["a recovery board belongs to no Project and shows everything", organized, board("r", { projectId: "w", role: "recovery" }), "/anything.md", true],
  ])("%s", (_, context, b, path, expected) => {
    expect(boardShowsFile(b, path, context)).toBe(expected);
  });
});

describe("Folder filter of a Project board", () => {
  it("toggles, shows one, shows all, and drops emptied lists", () => {
    const items = ["a", "b", "__project-files__"];
    const one = toggleHiddenFolder({}, "p", "a");
    expect(one).toEqual({ p: ["a"] });
    expect(toggleHiddenFolder(one, "p", "a")).toEqual({});
    expect(showOnlyFolder({}, "p", "b", items)).toEqual({ p: ["a", "__project-files__"] });
    expect(showAllFolders(one, "p")).toEqual({});
    const same = { p: ["b", "a"] };
    expect(showOnlyFolder(same, "p", "__project-files__", items)).toBe(same);
  });

  const folders = [folder("a", ["/1.md"]), folder("b", ["/1.md", "/2.md"])];
  it.each([
    ["no hidden items", [], "/9.md", true],
    ["a file listed by a shown Folder", ["a"], "/1.md", true],
    ["a file listed only by hidden Folders", ["b"], "/2.md", false],
    ["a Project file while Project files are hidden", ["__project-files__"], "/9.md", false],
    ["a Project file while only Folders are hidden", ["a", "b"], "/9.md", true],
  ])("%s", (_, hidden, path, expected) => {
    expect(folderFilterShows(path, hidden, folders)).toBe(expected);
  });
});

describe("placeFileInProjectFolder", () => {
  const folders = [folder("hidden", ["/h.md"]), folder("first", ["/a.md", "/b.md", "/c.md"]), folder("other", [])];
  const placement = { folders, projectFolderIds: ["hidden", "first", "other"], hiddenFolderIds: ["hidden"] };

  it.each([
    ["right after the last selected path in its Folder", ["/a.md", "/b.md"], false, { first: ["/a.md", "/b.md", "/new.md", "/c.md"] }],
    ["at the top of the first shown Folder without a selection", [], false, { first: ["/new.md", "/a.md", "/b.md", "/c.md"] }],
    ["nowhere when told not to fall back", ["/elsewhere.md"], true, {}],
  ])("places a new file %s", (_, selectedPaths, noFallback, changed) => {
    const result = placeFileInProjectFolder("/new.md", { ...placement, selectedPaths, noFallback });
    expect(Object.fromEntries(result.filter((f, i) => f !== folders[i]).map((f) => [f.id, f.filePaths]))).toEqual(changed);
  });

  it("returns the same list when the order would not change", () => {
    expect(placeFileInProjectFolder("/b.md", { ...placement, selectedPaths: ["/a.md"] })).toBe(folders);
  });
});

describe("consolidateLinkedBoards", () => {
  const col = (id: string, name: string, files: string[]) => withColumnCards({ id, name, filePaths: [], taskRefs: [], cardOrder: [] }, files.map((filePath) => ({ kind: "file" as const, filePath })));
  const input = () => ({
    projects: [project("w", { defaultBoardId: "bw" })],
    folders: [folder("plans", [], { projectId: "w" }), folder("alien", [], { projectId: "x" })],
    boards: [
      board("bw", { projectId: "w", role: "default", columns: [col("todo", "To Do", ["/w/have.md"])] }),
      board("lg", { groupId: "plans", role: "linked-group", columns: [col("t", "  to   DO ", ["/w/have.md", "/w/new.md", "/out.md"]), col("", "Review", ["/w/r.md"])] }),
      board("other", { groupId: "alien", role: "linked-group" }),
      board("opt", { projectId: "w", role: "optional" }),
    ],
    fileInProject: (path: string) => path.startsWith("/w/"),
    now: new Date("2026-03-04T00:00:00Z"),
  });

  it("joins columns by name, adds new ones, counts cards and retires the source", () => {
    const result = consolidateLinkedBoards({ ...input(), projectId: "w", boardIds: ["lg", "other", "opt", "nope"] });
    expect(result.error).toBeUndefined();
    expect(result.columnMappings).toEqual([
      { sourceBoardId: "lg", sourceColumnId: "t", targetColumnId: "todo" },
      { sourceBoardId: "lg", sourceColumnId: "", targetColumnId: "bw-from-lg-column-2" },
    ]);
    expect([result.importedCardCount, result.duplicateCardCount, result.outOfScopeCardCount]).toEqual([2, 1, 1]);
    expect(result.skipped).toEqual([
      { boardId: "other", reason: "not-in-project" }, { boardId: "opt", reason: "not-linked-group" }, { boardId: "nope", reason: "board-not-found" },
    ]);
    expect(result.boards.find((b) => b.id === "bw")!.columns.map((c) => c.filePaths)).toEqual([["/w/have.md", "/w/new.md"], ["/w/r.md"]]);
    expect(result.boards.find((b) => b.id === "lg")!.archivedAt).toBe("2026-03-04T00:00:00.000Z");
    const again = consolidateLinkedBoards({ ...input(), boards: result.boards, projectId: "w", boardIds: ["lg"] });
    expect(again.skipped).toEqual([{ boardId: "lg", reason: "already-retired" }]);
  });

  it.each([
    ["project-not-found", "gone", input().boards],
    ["default-board-not-found", "w", input().boards.filter((b) => b.id !== "bw")],
  ])("fails with %s and leaves the boards alone", (error, projectId, boards) => {
    const result = consolidateLinkedBoards({ ...input(), boards, projectId, boardIds: ["lg"] });
    expect(result.error).toBe(error);
    expect(result.boards).toBe(boards);
  });
});
