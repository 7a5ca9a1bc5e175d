// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { linkedTreeItems, searchedLinkedItems } from "../../../src/model/sidebarLists";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const folder = (path: string, children: FileTreeNode[]): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "folder", children });
const tree = [
  folder("/lib", [
    folder("/lib/Code", [folder("/lib/Code/Specs", [file("/lib/Code/Specs/api.md")]), file("/lib/Code/plan.md")]),
    folder("/lib/Art", [folder("/lib/Art/Sketches", [file("/lib/Art/Sketches/cat.md")]), file("/lib/Art/poster.md")]),
    folder("/lib/Loose", [file("/lib/Loose/note.md")]),
  ]),
];
const links = (over: Partial<{ groupIds: string[]; folderPaths: string[]; filePaths: string[] }>) => ({ groupIds: [], folderPaths: [], filePaths: [], ...over });
const groups = [{ id: "g-sketch", name: "Sketches", filePaths: [], folderPath: "/lib/Art/Sketches", projectId: "p-art", createdAt: new Date() }];
const project = (id: string, name: string, folderPath: string, linked = links({})) => ({ id, name, folderPath, createdAt: "", groupIds: [], folderPaths: [], filePaths: [], links: linked });

describe("the tree's Linked section", () => {
  const code = project("p-code", "Code", "/lib/Code", links({ groupIds: ["g-sketch"], folderPaths: ["/lib/Loose", "/lib/Code/Specs", "/lib/missing"], filePaths: ["/lib/Art/poster.md", "/lib/Loose/note.md"] }));
  const art = project("p-art", "Art", "/lib/Art");
  const layout = { projects: [code, art], groups, organised: true, activeIds: ["p-code"] };

  it("lists what the active Projects link to, shortest first, labelled by owner; own, nested and missing paths left out", () => {
    const items = linkedTreeItems(tree, layout);
    expect(items.map((item) => [item.node.path, item.source])).toEqual([
      ["/lib/Loose", "Velmar"],
      ["/lib/Art/Sketches", "Art"],
      ["/lib/Art/poster.md", "Art"],
    ]);
  });

  it("is empty before the library is organised, with no active Project, or for a path an active Project owns", () => {
    expect(linkedTreeItems(tree, { ...layout, organised: false })).toEqual([]);
    expect(linkedTreeItems(tree, { ...layout, activeIds: [] })).toEqual([]);
    expect(linkedTreeItems(tree, { ...layout, activeIds: ["p-code", "p-art"] }).map((item) => item.node.path)).toEqual(["/lib/Loose"]);
  });

  it("keeps, while searching, what matched or holds a match, with its folders open", () => {
    const items = linkedTreeItems(tree, layout);
    const kept = searchedLinkedItems(items, { query: "cat", matched: new Set(), byName: true });
    expect(kept.map((item) => item.node.path)).toEqual(["/lib/Art/Sketches"]);
    expect(kept[0]!.node.expanded).toBe(true);
    expect(searchedLinkedItems(items, { query: "cat", matched: new Set(), byName: false })).toEqual([]);
    expect(searchedLinkedItems(items, { query: "zzz", matched: new Set(["/lib/Loose/note.md"]), byName: true }).map((item) => item.node.path)).toEqual(["/lib/Loose"]);
  });
});
