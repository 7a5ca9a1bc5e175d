// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../../src/model/appState/types";
import { boardTitle } from "../../../src/stores/boards/boardTitle";

const projects = [{ id: "p", name: "Launch", createdAt: "", groupIds: [], folderPaths: [], filePaths: [] }] as ProjectRecord[];
const folders = [{ id: "g", name: "Design", filePaths: [], createdAt: new Date(0) }] as FolderRecord[];
const board = (extra: Partial<BoardRecord>): BoardRecord => ({ id: "b", name: "Sprint", createdAt: "", columns: [], ...extra });

describe("the Board button's title", () => {
  it.each([
    ["no board", null, { title: "Board", name: null }],
    ["the workspace's default board", board({ role: "default", name: "All projects" }), { title: "Board · All projects", name: "All projects" }],
    ["a Project's default board", board({ role: "default", projectId: "p" }), { title: "Launch", name: "Sprint" }],
    ["a linked Folder board", board({ role: "linked-group", groupId: "g" }), { title: "Design", name: "Design" }],
    ["a linked board whose Folder is gone", board({ role: "linked-group", groupId: "gone" }), { title: "Board · Sprint", name: "Sprint" }],
    ["an optional board", board({ role: "optional", projectId: "p" }), { title: "Board · Sprint", name: "Sprint" }],
    ["a recovery board", board({ role: "recovery" }), { title: "Board · Sprint", name: "Sprint" }],
  ])("%s", (_case, current, expected) => {
    expect(boardTitle(current, projects, folders)).toEqual(expected);
  });
});
