import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { fileManagerTree, filtersDiffer, filtersWithoutGone, folderFilterLabels } from "../../../src/model/sidebarLists";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "folder", children, expanded: false });
const tree = [
  folder("/lib", [
    folder("/lib/Code", [file("/lib/Code/spec.md"), folder("/lib/Code/Notes", [file("/lib/Code/Notes/idea.md")])]),
    folder("/lib/Art", [file("/lib/Art/poster.md")]),
    file("/lib/loose.md"),
  ]),
];
const projects = [{ id: "p-code", name: "Code", folderPath: "/lib/Code" }, { id: "p-art", name: "Art", folderPath: "/lib/Art" }];
const groups = [
  { id: "g-notes", name: "Notes", filePaths: ["/lib/Code/Notes/idea.md"], folderPath: "/lib/Code/Notes", projectId: "p-code" },
  { id: "g-list", name: "Reading", filePaths: ["/lib/loose.md"], projectId: null },
  { id: "g-art", name: "Notes", filePaths: [], folderPath: "/lib/Art", projectId: "p-art" },
  { id: "g-gone", name: "Reading", filePaths: [], projectId: "p-gone" },
];
const layout = { projects, groups, mode: "physical" as const };
const paths = (nodes: readonly FileTreeNode[]): string[] => nodes.flatMap((node) => [node.path, ...paths(node.children ?? [])]);

describe("the File Manager's filters", () => {
  it.each([
    ["no filter: the whole tree", { projectId: null, groupId: null }, paths(tree)],
    ["a Project: what lies in it", { projectId: "p-art", groupId: null }, ["/lib", "/lib/Art", "/lib/Art/poster.md"]],
    ["a Folder: its folder and documents, folders on the way opened", { projectId: null, groupId: "g-notes" }, ["/lib", "/lib/Code", "/lib/Code/Notes", "/lib/Code/Notes/idea.md"]],
    ["a Folder listing a document elsewhere", { projectId: null, groupId: "g-list" }, ["/lib", "/lib/loose.md"]],
    ["both: what both let through", { projectId: "p-art", groupId: "g-notes" }, []],
    ["a Project that is gone: nothing", { projectId: "p-gone", groupId: null }, []],
    ["a Folder that is gone: nothing", { projectId: null, groupId: "g-missing" }, []],
  ])("%s", (_what, filters, expected) => {
    expect(paths(fileManagerTree(tree, filters, layout))).toEqual(expected);
  });

  it("opens the folders that lead to a Folder's documents", () => {
    const [library] = fileManagerTree(tree, { projectId: null, groupId: "g-notes" }, layout);
    expect(library?.expanded).toBe(true);
  });

  it("names Folders that share a name by their Project, the root or an unavailable one", () => {
    expect(folderFilterLabels(groups, projects).map((entry) => entry.label)).toEqual([
      "Notes — Code", "Reading — Velmar root", "Notes — Art", "Reading — Unavailable project",
    ]);
  });

  it.each([
    [{ projectId: null, groupId: null }, false],
    [{ projectId: null, groupId: null, searchQuery: "", searchFields: { name: true } }, false],
    [{ projectId: "p-art", groupId: null }, true],
    [{ projectId: null, groupId: null, searchQuery: "x" }, true],
    [{ projectId: null, groupId: null, searchFields: { notes: false } }, true],
  ])("%o differs from the defaults: %s", (filters, differs) => {
    expect(filtersDiffer(filters)).toBe(differs);
  });

  it.each([
    ["both known: nothing changes", { projectId: "p-art", groupId: "g-notes" }, null],
    ["no filter: nothing changes", { projectId: null, groupId: null }, null],
    ["a gone Project goes, the Folder stays", { projectId: "p-gone", groupId: "g-notes", searchQuery: "x" }, { projectId: null, groupId: "g-notes", searchQuery: "x" }],
    ["a gone Folder goes, the Project stays", { projectId: "p-art", groupId: "g-deleted" }, { projectId: "p-art", groupId: null }],
    ["both gone", { projectId: "p-gone", groupId: "g-deleted" }, { projectId: null, groupId: null }],
  ])("a filter naming what is gone is reset: %s", (_, filters, reset) => {
    expect(filtersWithoutGone(filters, layout)).toEqual(reset);
  });
});
