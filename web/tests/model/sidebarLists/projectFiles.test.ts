// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { mayMoveIntoProject, moveIntoProjectTarget, projectFileBlocks } from "../../../src/model/sidebarLists";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "folder", children });
const tree = [
  folder("/lib", [
    folder("/lib/Code", [
      file("/lib/Code/Code.md"),
      file("/lib/Code/plan.md"),
      file("/lib/Code/todo.markdown"),
      file("/lib/Code/listed.md"),
      file("/lib/Code/picture.png"),
      folder("/lib/Code/Notes", [file("/lib/Code/Notes/idea.md")]),
      folder("/lib/Code/drafts", [file("/lib/Code/drafts/old.md")]),
    ]),
    file("/lib/loose.md"),
  ]),
];
const groups = [
  { folderPath: "/lib/Code/Notes", filePaths: ["/lib/Code/Notes/idea.md"] },
  { folderPath: null, filePaths: ["/lib/Code/listed.md"] },
];

describe("a Project's own documents", () => {
  it("are its Markdown documents that no Folder holds, the Overview apart, split by the kept-below list", () => {
    const blocks = projectFileBlocks(tree, { folderPath: "/lib/Code", groups, below: ["/lib/gone.md", "/lib/Code/todo.markdown"], overview: "/lib/Code/Code.md" });
    expect(blocks).toEqual({ top: ["/lib/Code/plan.md", "/lib/Code/drafts/old.md"], bottom: ["/lib/Code/todo.markdown"] });
  });

  it("are none for a Project folder the tree does not hold", () => {
    expect(projectFileBlocks(tree, { folderPath: "/elsewhere", groups, below: [], overview: null })).toEqual({ top: [], bottom: [] });
  });

  it.each([
    ["a library document elsewhere", "/lib/loose.md", true],
    ["one of a Folder inside the Project", "/lib/Code/Notes/idea.md", true],
    ["one already in the Project folder", "/lib/Code/plan.md", false],
    ["a locked document", "/lib/secret.mdlock", false],
    ["a document outside the library", "/tmp/outside.md", false],
  ])("may move in: %s", (_, path, may) => {
    expect(mayMoveIntoProject(path, { library: "/lib", projectFolder: "/lib/Code" })).toBe(may);
  });

  it("may not move in without a library or a Project folder", () => {
    expect(mayMoveIntoProject("/lib/loose.md", { library: null, projectFolder: "/lib/Code" })).toBe(false);
    expect(mayMoveIntoProject("/lib/loose.md", { library: "/lib", projectFolder: null })).toBe(false);
  });
});

describe("the Project a dragged document may move into", () => {
  const code = { id: "p-code", folderPath: "/lib/Code" };
  const home = { id: "p-home", folderPath: "/lib/Home" };
  const bare = { id: "p-bare", folderPath: null };
  const notes = { folderPath: "/lib/Home/Notes", projectId: "p-home" };
  it.each([
    ["a library document from no Folder, one Project", "/lib/loose.md", [code], null, "p-code"],
    ["already in the Project's folder", "/lib/Code/plan.md", [code], null, null],
    ["not Markdown", "/lib/picture.png", [code], null, null],
    ["outside the library", "/elsewhere/a.md", [code], null, null],
    ["two Projects on the tab and no Folder", "/lib/loose.md", [code, home], null, null],
    ["a Project without a folder", "/lib/loose.md", [bare], null, null],
    ["from a Folder holding it: the tab's one Project", "/lib/Home/Notes/idea.md", [code], notes, "p-code"],
    ["from a Folder holding it: its own Project among the tab's", "/lib/Home/Notes/deep/idea.md", [code, home], notes, "p-home"],
    ["from a Folder whose Project the tab does not show", "/lib/Home/Notes/idea.md", [code, bare], notes, null],
    ["from a Folder that does not hold it", "/lib/loose.md", [code], notes, null],
    ["from a Folder without a folder", "/lib/loose.md", [code], { folderPath: null, projectId: "p-code" }, null],
  ] as const)("%s", (_, path, tabProjects, fromFolder, expected) => {
    expect(moveIntoProjectTarget(path, { library: "/lib", tabProjects, fromFolder })).toBe(expected);
  });
});
