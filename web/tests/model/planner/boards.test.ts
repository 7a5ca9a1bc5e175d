// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../../src/model/appState";
import { freeBoardId, normalizeBoards, resolveActiveSelection } from "../../../src/model/planner";

const project = (id: string, extra: Partial<ProjectRecord> = {}): ProjectRecord => ({ id, name: id.toUpperCase(), createdAt: "c-" + id, groupIds: [], folderPaths: [], filePaths: [], ...extra });
const folder = (id: string): FolderRecord => ({ id, name: id, filePaths: [], createdAt: new Date(0) });
const board = (id: string, extra: Partial<BoardRecord> = {}): BoardRecord => ({ id, name: id, columns: [], createdAt: "", ...extra });
const workspace = board("board-default", { role: "default" });

describe("normalizeBoards", () => {
  it("gives an empty list the workspace board with three empty columns", () => {
    const { boards } = normalizeBoards([], [], []);
    expect(boards).toEqual([{
      id: "board-default", name: "All projects", createdAt: "", role: "default",
      columns: [
        { id: "board-default-todo", name: "To Do", filePaths: [], taskRefs: [], cardOrder: [] },
        { id: "board-default-doing", name: "Doing", filePaths: [], taskRefs: [], cardOrder: [] },
        { id: "board-default-done", name: "Done", filePaths: [], taskRefs: [], cardOrder: [] },
      ],
    }]);
  });

  it.each([
    ["no board of its own", [workspace], "board-project-p"],
    ["its default id taken by another Project's board", [workspace, board("board-project-p", { projectId: "q", role: "default" }), board("board-project-q", { projectId: "q", role: "default" })],
      "board-project-p-default"],
    ["both ids taken", [workspace, board("board-project-p", { projectId: "q" }), board("board-project-p-default", { projectId: "q" })], "board-project-p-default-2"],
  ])("a Project with %s gets a new default board", (_, boards, expected) => {
    const p = project("p", { defaultBoardId: "board-project-q" });
    const result = normalizeBoards([p, project("q", { defaultBoardId: "board-project-q" })], [], boards);
    const created = result.boards.find((b) => b.id === expected)!;
    expect(created).toMatchObject({ name: "P", createdAt: "c-p", role: "default", projectId: "p" });
    expect(result.projects[0]!.defaultBoardId).toBe(expected);
  });

  it("keeps a Project's named default board and makes its other boards optional", () => {
    const p = project("p", { defaultBoardId: "b2" });
    const result = normalizeBoards([p], [], [workspace, board("b1", { projectId: "p" }), board("b2", { projectId: "p" })]);
    expect(result.boards.map((b) => [b.id, b.role])).toEqual([["board-default", "default"], ["b1", "optional"], ["b2", "default"]]);
  });

  it("links the first unarchived board of a Folder and retires the others", () => {
    const result = normalizeBoards([], [folder("g")], [workspace, board("old", { groupId: "g", archivedAt: "x" }), board("a", { groupId: "g" }), board("b", { groupId: "g" }), board("lost", { groupId: "gone" })]);
    expect(result.boards.map((b) => [b.id, b.role])).toEqual([["board-default", "default"], ["old", "linked-group"], ["a", "linked-group"], ["b", "recovery"], ["lost", "recovery"]]);
  });

  it.each([
    ["a board of a missing Project", board("x", { projectId: "gone" }), "recovery"],
    ["a linked-group board without a Folder", board("x", { role: "linked-group" }), "recovery"],
    ["a stored recovery board of a Project", board("x", { projectId: "p", role: "recovery" }), "recovery"],
    ["a second unbound board", board("x"), "recovery"],
  ])("repairs the role of %s", (_, extra, role) => {
    const result = normalizeBoards([project("p", { defaultBoardId: "board-project-p" })], [], [workspace, board("board-project-p", { projectId: "p", role: "default" }), extra]);
    expect(result.boards.at(-1)!.role).toBe(role);
  });

  it("returns the same lists when nothing needed repair", () => {
    const projects = [project("p", { defaultBoardId: "board-project-p" })];
    const boards = [workspace, board("board-project-p", { projectId: "p", role: "default" })];
    const result = normalizeBoards(projects, [], boards);
    expect(result.projects).toBe(projects);
    expect(result.boards).toBe(boards);
  });

  it("counts free ids from the -default variant", () => {
    expect(freeBoardId("b", new Set(["b", "b-default", "b-default-2"]))).toBe("b-default-3");
  });
});

describe("resolveActiveSelection", () => {
  const projects = [project("p", { defaultBoardId: "bp" }), project("q", { defaultBoardId: "bq" })];
  const boards = [workspace, board("bp", { projectId: "p", role: "default" }), board("bq", { projectId: "q", role: "default" }), board("bq2", { projectId: "q", role: "optional" }),
    board("arch", { projectId: "p", role: "optional", archivedAt: "t" }), board("g", { groupId: "x", role: "linked-group" })];

  it.each([
    ["the workspace board with one active Project clears it", ["p"], "board-default", "board-default", []],
    ["the workspace board with two active Projects keeps them", ["p", "q"], "board-default", "board-default", ["p", "q"]],
    ["a Project board narrows to its Project", ["p"], "bq2", "bq2", ["q"]],
    ["a Project board among several active ones stands", ["p", "q"], "bq2", "bq2", ["p", "q"]],
    ["a Folder board keeps the active Projects", ["p"], "g", "g", ["p"]],
    ["an archived candidate falls back to the one Project's default", ["p", "p", "gone"], "arch", "bp", ["p"]],
    ["no candidate and no active Project gives the workspace board", [], undefined, "board-default", []],
  ])("%s", (_, active, candidate, board, activeIds) => {
    expect(resolveActiveSelection(projects, boards, active, candidate)).toEqual({ activeBoardId: board, activeProjectIds: activeIds });
  });
});
