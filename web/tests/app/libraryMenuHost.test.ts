// @vitest-environment node
import { describe, expect, it } from "vitest";
import { documentToLoad, forgottenSince, libraryTargetOf } from "../../src/app/libraryMenuHost";
import type { RowTarget } from "../../src/views/sidebar";

const row = (extra: Partial<RowTarget>): RowTarget => ({ kind: "file", path: "/lib/a.md", name: "a.md", list: "tree", ...extra });

describe("the menu a sidebar row opens", () => {
  it.each([
    ["a tree file", row({}), { kind: "file", path: "/lib/a.md", list: "tree" }],
    ["a Recent file", row({ list: "recent" }), { kind: "file", path: "/lib/a.md", list: "recent" }],
    ["a Next file takes the tree's menu", row({ list: "next" }), { kind: "file", path: "/lib/a.md", list: "tree" }],
    ["a file of a Folder names its Folder", row({ list: "folders", folderId: "g1" }), { kind: "file", path: "/lib/a.md", list: "folder", folderId: "g1" }],
    ["a folder", row({ kind: "folder", path: "/lib/Sub" }), { kind: "folder", path: "/lib/Sub" }],
    ["a Folder's header", row({ kind: "collection", path: "", list: "folders", folderId: "g1" }), { kind: "collection", folderId: "g1" }],
    ["a Folder's header without its id opens nothing", row({ kind: "collection", path: "", list: "folders" }), null],
  ])("%s", (_, target, expected) => {
    expect(libraryTargetOf(target)).toEqual(expected);
  });
});

describe("the document data a right click loads", () => {
  it.each([
    ["a file not loaded yet", row({ list: "next" }), {}, "/lib/a.md"],
    ["a file already loaded", row({}), { "/lib/a.md": {} }, null],
    ["a folder", row({ kind: "folder", path: "/lib/Sub" }), {}, null],
    ["a Folder's header", row({ kind: "collection", path: "", list: "folders", folderId: "g1" }), {}, null],
  ])("%s", (_, target, loaded, expected) => {
    expect(documentToLoad(target, loaded)).toBe(expected);
  });
});

describe("an open menu whose path is forgotten", () => {
  const tree = [{ name: "lib", path: "/lib", type: "folder", children: [{ name: "a.md", path: "/lib/a.md", type: "file" }] }];
  const named = { fileTree: tree, nextFiles: ["/lib/b.md"] };
  it.each([
    ["a tree file that left the tree", named, { ...named, fileTree: [{ ...tree[0], children: [] }] }, "/lib/a.md", true],
    ["a file named only by a list that dropped it", named, { ...named, nextFiles: [] }, "/lib/b.md", true],
    ["a file still in the tree after another change", named, { ...named, nextFiles: [] }, "/lib/a.md", false],
    // A search result named by nothing saved was never forgotten.
    ["a file that nothing named before either", named, { ...named, nextFiles: [] }, "/lib/found.md", false],
  ])("%s: %s", (_, before, after, path, closes) => {
    expect(forgottenSince(before, after, path)).toBe(closes);
  });
});
