// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { mergeSearchResults, SEARCH_FIELDS, searchFolders, searchLoadedDocuments, type SearchField } from "../../../src/model/libraryTree";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const folder = (path: string): FileTreeNode => ({ name: path, path, type: "folder", children: [] });
const all = new Set<SearchField>(SEARCH_FIELDS);

describe("the folders a search reads", () => {
  it("takes the search root, the tree's folders and listed files' folders, shortest first and none inside another", () => {
    expect(searchFolders("/home/Velmar", [folder("/home/Velmar/a"), folder("/work"), file("/work/deep/x.md"), file("/loose/y.md"), folder("/workshop")]))
      .toEqual(["/work", "/loose", "/workshop", "/home/Velmar"]);
    expect(searchFolders(null, [])).toEqual([]);
  });

  it("reaches folders deep in the tree, Folders' folders and the folders of the documents Folders list", () => {
    const tree: FileTreeNode[] = [{ name: "a", path: "/a", type: "folder", children: [{ ...folder("/a/b"), children: [folder("/deep/c")] }] }];
    const groups = [{ folderPath: "/projects/Notes", filePaths: ["/projects/Notes/x.md"] }, { folderPath: null, filePaths: ["/elsewhere/y.md", "/a/z.md"] }];
    expect(searchFolders("/lib", tree, groups)).toEqual(["/a", "/lib", "/deep/c", "/elsewhere", "/projects/Notes"]);
  });
});

describe("the in-memory search", () => {
  const documents = {
    "/l/Budget.md": { notes: [{ title: "Costs", content: "" }], tasks: [], resources: [] },
    "/l/plan.md": {
      notes: [{ title: "x", content: "the BUDGET grows" }],
      tasks: [{ content: "review budget" }, { content: "budget in trash", deleted: true }],
      resources: [{ title: "Budget sheet" }],
    },
    "/l/other.md": { tasks: [{ content: "budget", deleted: true }] },
  };

  it("matches names, notes, tasks and resources, lower-cased, skipping items in the Trash", () => {
    expect(searchLoadedDocuments(" Budget ", documents)).toEqual([
      { path: "/l/Budget.md", name: "Budget.md", matches: ["name"] },
      { path: "/l/plan.md", name: "plan.md", matches: ["notes", "tasks", "resources"] },
    ]);
    expect(searchLoadedDocuments("  ", documents)).toEqual([]);
  });
});

describe("merging results", () => {
  const roots = [folder("/lib"), file("/outside/linked.md")];
  const options = { searchRoot: "/lib", roots, fields: all };

  it("joins native and in-memory matches per path and keeps files under the root or in the tree", () => {
    const merged = mergeSearchResults(
      [
        { path: "/lib/deep/found.md", name: "found.md", matches: ["content"] },
        { path: "/stray/x.md", name: "x.md", matches: ["name"] },
      ],
      [
        { path: "/lib/deep/found.md", name: "found.md", matches: ["tasks", "content"] },
        { path: "/outside/linked.md", name: "linked.md", matches: ["notes"] },
      ],
      options,
    );
    expect(merged).toEqual([
      { path: "/lib/deep/found.md", name: "found.md", matches: ["content", "tasks"] },
      { path: "/outside/linked.md", name: "linked.md", matches: ["notes"] },
    ]);
  });

  it("shows a result only when one of its matched fields is on; with every chip off, nothing", () => {
    const native = [
      { path: "/lib/a.md", name: "a.md", matches: ["name", "content"] as SearchField[] },
      { path: "/lib/b.md", name: "b.md", matches: ["tasks"] as SearchField[] },
    ];
    expect(mergeSearchResults(native, [], { ...options, fields: new Set<SearchField>(["content"]) })).toEqual([
      { path: "/lib/a.md", name: "a.md", matches: ["content"] },
    ]);
    expect(mergeSearchResults(native, [], { ...options, fields: new Set() })).toEqual([]);
  });
});
