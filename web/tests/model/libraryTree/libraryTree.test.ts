// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { addRoots, canvasDocuments, completeTree, keepOpenStateMeanwhile, keepRootsAddedMeanwhile, moveNode, referencedDocuments, rowWindow, setExpanded, shownTree, treeKeyAction, visibleRows } from "../../../src/model/libraryTree";

const file = (path: string): FileTreeNode => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" });
const folder = (path: string, children: FileTreeNode[], expanded = true, mode?: "flat" | "tree"): FileTreeNode => ({
  name: path.slice(path.lastIndexOf("/") + 1), path, type: "folder", expanded, children, ...(mode ? { mode } : {}),
});
const names = (nodes: readonly FileTreeNode[]) => nodes.map((node) => node.name);

describe("the shown tree", () => {
  it("keeps folders and Markdown documents only, folders first, names in natural order", () => {
    const root = folder("/l/notes", [
      file("/l/notes/b10.md"), file("/l/notes/b9.MD"), file("/l/notes/picture.png"), file("/l/notes/Plan.markdown"),
      file("/l/notes/secret.mdlock"), file("/l/notes/notes.txt"), folder("/l/notes/zeta", []), folder("/l/notes/Alpha", []),
    ]);
    expect(names(shownTree([root])[0].children!)).toEqual(["Alpha", "zeta", "b9.MD", "b10.md", "Plan.markdown", "secret.mdlock"]);
  });

  it("keeps the roots in their saved order and shows only the files of a flat folder", () => {
    const flat = folder("/b", [folder("/b/sub", [file("/b/sub/x.md")]), file("/b/y.md")], true, "flat");
    const shown = shownTree([file("/z.md"), flat, file("/a.txt")]);
    expect(names(shown)).toEqual(["z.md", "b"]);
    expect(names(shown[1].children!)).toEqual(["y.md"]);
  });

  it("reuses the shown form of folders an edit left alone and works out the edited ones again", () => {
    const tree = [folder("/a", [folder("/a/in", [file("/a/in/x.md")], false), file("/a/y.md")]), folder("/b", [file("/b/z.md")])];
    const before = shownTree(tree);
    const after = shownTree(setExpanded(tree, "/a/in", true));
    expect(after[1]).toBe(before[1]);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0].children![0]).toMatchObject({ path: "/a/in", expanded: true });
    expect(visibleRows(after).map((row) => row.node.path)).toEqual(["/a", "/a/in", "/a/in/x.md", "/a/y.md", "/b", "/b/z.md"]);
  });
});

describe("visible rows and the keyboard", () => {
  const roots = [
    folder("/a", [folder("/a/open", [file("/a/open/x.md")]), folder("/a/closed", [file("/a/closed/y.md")], false), file("/a/z.md")]),
    file("/top.md"),
  ];
  const rows = visibleRows(roots);
  const at = (path: string) => rows.findIndex((row) => row.node.path === path);

  it("lists the nodes under open folders with depth and parent", () => {
    expect(rows.map((row) => [row.node.path, row.depth, row.parent])).toEqual([
      ["/a", 0, -1], ["/a/open", 1, 0], ["/a/open/x.md", 2, 1], ["/a/closed", 1, 0], ["/a/z.md", 1, 0], ["/top.md", 0, -1],
    ]);
  });

  it.each([
    ["ArrowDown", "/a/open", { kind: "focus", index: 2 }],
    ["ArrowDown", "/top.md", { kind: "focus", index: 5 }],
    ["ArrowUp", "/a", { kind: "focus", index: 0 }],
    ["Home", "/a/z.md", { kind: "focus", index: 0 }],
    ["End", "/a", { kind: "focus", index: 5 }],
    ["ArrowRight", "/a/closed", { kind: "expand", path: "/a/closed" }],
    ["ArrowRight", "/a/open", { kind: "focus", index: 2 }],
    ["ArrowRight", "/a/z.md", { kind: "none" }],
    ["ArrowLeft", "/a/open", { kind: "collapse", path: "/a/open" }],
    ["ArrowLeft", "/a/open/x.md", { kind: "focus", index: 1 }],
    ["ArrowLeft", "/a/closed", { kind: "focus", index: 0 }],
    ["ArrowLeft", "/top.md", { kind: "none" }],
    ["Enter", "/a/z.md", { kind: "activate", index: 4 }],
    [" ", "/a/closed", { kind: "activate", index: 3 }],
    ["x", "/a", { kind: "none" }],
  ])("%s on %s", (key, path, action) => {
    expect(treeKeyAction(rows, at(path), key)).toEqual(action);
  });

  it("lands on the first or last row when nothing is focused, and does nothing in an empty tree", () => {
    expect(treeKeyAction(rows, -1, "ArrowDown")).toEqual({ kind: "focus", index: 0 });
    expect(treeKeyAction(rows, -1, "ArrowUp")).toEqual({ kind: "focus", index: 5 });
    expect(treeKeyAction(rows, -1, "Enter")).toEqual({ kind: "none" });
    expect(treeKeyAction([], 0, "ArrowDown")).toEqual({ kind: "none" });
  });
});

describe("tree edits", () => {
  it("adds a root once", () => {
    const roots = [folder("/lib", [folder("/lib/sub", [])])];
    expect(names(addRoots(roots, [folder("/other", []), folder("/lib/sub", [])]))).toEqual(["lib", "other"]);
  });

  it("moves a document into its new folder, which opens, or to the top level when that folder is not in the tree", () => {
    const roots = [folder("/l", [folder("/l/into", [], false), file("/l/a.md")])];
    const moved = moveNode(roots, "/l/a.md", "/l/into/a.md");
    expect(moved[0].children!.map((n) => n.path)).toEqual(["/l/into"]);
    expect(moved[0].children![0]).toMatchObject({ expanded: true, children: [{ path: "/l/into/a.md", name: "a.md" }] });
    expect(moveNode(roots, "/l/a.md", "/elsewhere/b.md").map((n) => n.path)).toEqual(["/l", "/elsewhere/b.md"]);
  });

  it("keeps a renamed row in its place among its folder's rows", () => {
    const roots = [folder("/l", [file("/l/a.md"), file("/l/b.md"), file("/l/c.md")], false)];
    const renamed = moveNode(roots, "/l/a.md", "/l/Plan B.md");
    expect(renamed[0].children!.map((n) => n.name)).toEqual(["Plan B.md", "b.md", "c.md"]);
    expect(renamed[0].expanded).toBe(false);
    expect(moveNode([file("/x/a.md"), file("/y/b.md")], "/x/a.md", "/x/z.md").map((n) => n.path)).toEqual(["/x/z.md", "/y/b.md"]);
  });

  it("keeps one row when the new path is already shown (a tree read after a lock was quicker than the lock's answer)", () => {
    const roots = [folder("/l", [file("/l/a.md"), file("/l/a.mdlock")])];
    expect(moveNode(roots, "/l/a.md", "/l/a.mdlock")[0].children!.map((n) => n.path)).toEqual(["/l/a.mdlock"]);
  });

  it("opens the folder a document moved into when a read of the folders already shows it there", () => {
    const cases: { name: string; roots: FileTreeNode[]; to: string; open: boolean }[] = [
      { name: "the old row gone", roots: [folder("/l", [folder("/l/into", [file("/l/into/a.md")], false)])], to: "/l/into/a.md", open: true },
      { name: "both rows shown", roots: [folder("/l", [folder("/l/into", [file("/l/into/a.md")], false), file("/l/a.md")])], to: "/l/into/a.md", open: true },
      { name: "a rename in a closed folder", roots: [folder("/l", [folder("/l/into", [file("/l/into/b.md")], false)])], to: "/l/into/b.md", open: false },
    ];
    for (const { name, roots, to, open } of cases) {
      const from = name === "a rename in a closed folder" ? "/l/into/a.md" : "/l/a.md";
      const moved = moveNode(roots, from, to);
      expect(moved[0].children!.map((n) => n.path), name).toEqual(["/l/into"]);
      expect(moved[0].children![0]!.expanded, name).toBe(open);
      expect(moved[0].children![0]!.children!.map((n) => n.path), name).toEqual([to]);
    }
    expect(moveNode([folder("/l", [], false)], "/l/a.md", "/l/in/a.md")).toEqual([folder("/l", [], false)]);
  });

  it("moves a folder with everything under it", () => {
    const roots = [folder("/l", [folder("/l/x", [file("/l/x/n.md")]), folder("/l/y", [])])];
    const moved = moveNode(roots, "/l/x", "/l/y/x");
    expect(moved[0].children![0].children![0]).toMatchObject({ path: "/l/y/x", children: [{ path: "/l/y/x/n.md" }] });
  });
});

describe("the rows drawn", () => {
  it.each([
    [10_000, 26, 0, 520, { first: 0, end: 28 }],
    [10_000, 26, 26_000, 520, { first: 992, end: 1028 }],
    [10_000, 26, 259_480, 520, { first: 9972, end: 10_000 }],
    [3, 26, 0, 520, { first: 0, end: 3 }],
    [0, 26, 0, 520, { first: 0, end: 0 }],
  ])("%i rows of %i px at %i in %i px", (count, height, top, view, window) => {
    expect(rowWindow(count, height, top, view)).toEqual(window);
  });
});

describe("the complete tree", () => {
  const roots = [folder("/lib", [file("/lib/in.md")])];
  it("adds a top-level row for each referenced Markdown document the tree does not hold, once", () => {
    const settings = {
      nextFiles: ["/lib/in.md", "/else/next.md"],
      pinnedFiles: ["/else/next.md", "/else/picture.png"],
      fileGroups: [{ id: "g", filePaths: ["/else/grouped.MARKDOWN"] }],
      plannerAssignments: [{ day: "Monday", filePaths: ["/else/planned.md"] }],
      weeklyPlannerData: { "2026-03-02": [{ day: "Friday", filePaths: ["/else/later.md"] }] },
      rolloverPlannerFiles: [{ filePath: "/else/rolled.md" }],
      boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/else/card.md"] }] }],
    };
    const complete = completeTree(roots, referencedDocuments(settings, ["/else/open.mdlock", "untitled-1.md"]));
    expect(complete.map((node) => node.path)).toEqual([
      "/lib", "/else/open.mdlock", "/else/next.md", "/else/rolled.md", "/else/grouped.MARKDOWN", "/else/planned.md", "/else/later.md", "/else/card.md",
    ]);
    expect(complete[7]).toEqual({ name: "card.md", path: "/else/card.md", type: "file" });
  });

  it("leaves the tree as it is when everything referenced is in it", () => {
    expect(completeTree(roots, ["/lib/in.md"])).toEqual(roots);
  });
});

describe("the canvas documents", () => {
  it("are the complete tree's Markdown documents, without chat transcripts and designs", () => {
    const roots = [
      folder("/lib", [
        file("/lib/plan.md"),
        file("/lib/Notes.MARKDOWN"),
        file("/lib/secret.mdlock"),
        file("/lib/picture.png"),
        folder("/lib/Conversations", [file("/lib/Conversations/0b1c.md")]),
        folder("/lib/Designs", [file("/lib/Designs/d1.md")]),
        folder("/lib/closed", [file("/lib/closed/inside.md")], false),
      ]),
    ];
    const complete = completeTree(roots, referencedDocuments({ boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/else/card.md"] }] }] }, []));
    expect(canvasDocuments(complete)).toEqual(["/lib/plan.md", "/lib/Notes.MARKDOWN", "/lib/closed/inside.md", "/else/card.md"]);
  });
});

describe("a tree read again after an outside change", () => {
  it("keeps each folder opened or closed as it is now, not as it was when the read began", () => {
    const read = [folder("/l", [folder("/l/into", [file("/l/into/a.md")], false), folder("/l/shut", [], true), folder("/l/new", [], false)])];
    const current = [folder("/l", [folder("/l/into", [file("/l/into/a.md")], true), folder("/l/shut", [], false)])];
    const kept = keepOpenStateMeanwhile(read, current);
    expect(kept[0]!.children!.map((n) => [n.path, n.expanded])).toEqual([["/l/into", true], ["/l/shut", false], ["/l/new", false]]);
    expect(kept[0]!.children![0]!.children!.map((n) => n.path)).toEqual(["/l/into/a.md"]);
    expect(keepOpenStateMeanwhile(read, read)).toBe(read);
  });
});

describe("a tree read again at start-up", () => {
  it("keeps a root the user added while it was being read, and drops nothing else", () => {
    const read = [folder("/lib/a", []), file("/lib/b.md")];
    const current = [folder("/lib/old", []), folder("/picked", [file("/picked/x.md")])];
    expect(keepRootsAddedMeanwhile(read, current, new Set(["/lib/old"])).map((n) => n.path)).toEqual(["/lib/a", "/lib/b.md", "/picked"]);
    expect(keepRootsAddedMeanwhile(read, current, new Set(["/lib/old", "/picked"])).map((n) => n.path)).toEqual(["/lib/a", "/lib/b.md"]);
  });
});
