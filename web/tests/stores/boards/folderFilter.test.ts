// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardRecord } from "../../../src/model/appState/types";
import { defaultColumns, PROJECT_FILES_ITEM } from "../../../src/model/planner";
import { boardFolderFilter, changeFolderFilter } from "../../../src/stores/boards/folderFilter";

const settings = (hidden: Record<string, string[]> = {}) => ({
  projectLayout: { migrationStatus: "organized" },
  projects: [{ id: "p", name: "Launch", createdAt: "", folderPath: "/l/Launch", groupIds: [], folderPaths: [], filePaths: ["/l/Launch/loose.md"], defaultBoardId: "bp" }],
  fileGroups: [
    { id: "g1", name: "Design", projectId: "p", filePaths: ["/l/Launch/Design/a.md"], createdAt: new Date(0) },
    { id: "g2", name: "Ops", projectId: "p", filePaths: ["/l/Launch/Ops/b.md"], createdAt: new Date(0) },
  ],
  boardHiddenFolders: hidden,
});
const board: BoardRecord = { id: "bp", name: "Launch", createdAt: "", columns: defaultColumns("bp"), role: "default", projectId: "p" };

describe("a Project board's Folder filter", () => {
  it("lists the Project's Folders and its loose files, and shows files by what is hidden", () => {
    const filter = boardFolderFilter(settings({ p: ["g2"] }), board)!;
    expect(filter.items).toEqual([
      { id: "g1", label: "Design", shown: true },
      { id: "g2", label: "Ops", shown: false },
      { id: PROJECT_FILES_ITEM, label: "Project files", shown: true },
    ]);
    expect(["/l/Launch/Design/a.md", "/l/Launch/Ops/b.md", "/l/Launch/loose.md"].map(filter.shows)).toEqual([true, false, true]);
    expect(boardFolderFilter(settings(), { ...board, groupId: "g1", role: "linked-group" })).toBeNull();
  });

  it.each([
    ["toggling hides one", {}, { kind: "toggle", item: "g1" }, { p: ["g1"] }],
    ["showing one alone hides the rest", {}, { kind: "only", item: "g2" }, { p: ["g1", PROJECT_FILES_ITEM] }],
    ["showing all drops the Project's list", { p: ["g1"] }, { kind: "all" }, {}],
  ] as const)("%s", (_, hidden, change, next) => {
    const s = settings(hidden as Record<string, string[]>);
    expect(changeFolderFilter(s, boardFolderFilter(s, board)!, change)).toEqual(next);
  });

  it("leaves the map untouched when nothing changes", () => {
    const s = settings();
    expect(changeFolderFilter(s, boardFolderFilter(s, board)!, { kind: "all" })).toBe(s.boardHiddenFolders);
  });
});
