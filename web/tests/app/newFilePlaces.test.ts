// @vitest-environment node
import { describe, expect, it } from "vitest";
import { groupNewFileTarget, projectNewFileFolder } from "../../src/app/newFilePlaces";

const folder = (id: string, projectId: string, folderPath: string, filePaths: string[]) => ({ id, name: id, projectId, folderPath, filePaths });
const projects = [
  { id: "p1", name: "Home", folderPath: "/w/Home" },
  { id: "p2", name: "Garden", folderPath: "/w/Garden" },
];
const fileGroups = [
  folder("alpha", "p1", "/w/Home/Alpha", ["/w/Home/Alpha/a.md", "/w/Home/Alpha/b.md"]),
  folder("beta", "p1", "/w/Home/Beta", []),
];
const settings = {
  projects,
  fileGroups,
  projectLayout: { version: 1, migrationStatus: "organized", projects, fileGroups, disconnectedGroups: [], activeProjectIds: [] },
};

describe("where the sidebar puts a new document", () => {
  it.each([
    ["a document directly in the tab's Project folder", ["p1"], "/w/Home/top.md", "/w/Home", { groupId: "alpha", folder: "/w/Home/Alpha", index: 2 }],
    ["a document of a Folder: right after it", ["p1"], "/w/Home/Alpha/a.md", null, { groupId: "alpha", folder: "/w/Home/Alpha", index: 1 }],
    ["no current document: the first Folder's end", ["p1"], null, null, { groupId: "alpha", folder: "/w/Home/Alpha", index: 2 }],
    ["a Project without Folders: its folder", ["p2"], null, "/w/Garden", null],
    ["two Projects: the one holding the document", ["p1", "p2"], "/w/Garden/seeds.md", "/w/Garden", { groupId: "alpha", folder: "/w/Home/Alpha", index: 2 }],
    ["two Projects, no document: no Project folder", ["p1", "p2"], null, null, { groupId: "alpha", folder: "/w/Home/Alpha", index: 2 }],
    ["no Project selected: every Folder shows", [], "/w/elsewhere.md", null, { groupId: "alpha", folder: "/w/Home/Alpha", index: 2 }],
  ])("%s", (_case, tabProjectIds, activeFile, projectFolder, folderTarget) => {
    const places = { settings, tabProjectIds, activeFile };
    expect(projectNewFileFolder(places)).toBe(projectFolder);
    expect(groupNewFileTarget(places)).toEqual(folderTarget);
  });

  it("an empty library has neither", () => {
    const places = { settings: {}, tabProjectIds: [], activeFile: null };
    expect([projectNewFileFolder(places), groupNewFileTarget(places)]).toEqual([null, null]);
  });
});
