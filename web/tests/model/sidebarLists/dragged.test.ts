// @vitest-environment node
import { describe, expect, it } from "vitest";
import { draggedDocuments, folderDropIndex } from "../../../src/model/sidebarLists";

const folders = [
  { id: "g-work", filePaths: ["/w/a.md", "/w/b.md", "/w/c.md", "/w/d.md"] },
  { id: "g-home", filePaths: ["/h/x.md", "/h/y.md"] },
];

describe("the documents a drag carries", () => {
  it.each([
    ["a Folder row of a multiple selection: that Folder's selected documents in the Folder's order", "/w/c.md", "g-work", ["/w/d.md", "/w/c.md", "/w/a.md", "/h/x.md"], ["/w/a.md", "/w/c.md", "/w/d.md"]],
    ["a Folder row outside the selection: itself", "/w/b.md", "g-work", ["/w/a.md", "/w/c.md"], ["/w/b.md"]],
    ["a Folder row selected alone: itself", "/w/b.md", "g-work", ["/w/b.md"], ["/w/b.md"]],
    ["a row outside the Folders list, though selected with others: itself", "/l/t.md", null, ["/l/t.md", "/l/u.md"], ["/l/t.md"]],
    ["a row whose Folder is gone: itself", "/w/a.md", "g-gone", ["/w/a.md", "/w/b.md"], ["/w/a.md"]],
  ])("%s", (_, path, folderId, selected, carried) => {
    expect(draggedDocuments(path, folderId, new Set(selected), folders)).toEqual(carried);
  });
});

describe("where a document dropped on a Folder lands in its whole list", () => {
  const full = ["/w/a.md", "/w/done.md", "/w/b.md"];
  it.each([
    ["before a shown row, counting the hidden ones before it", { index: 1, shown: ["/w/a.md", "/w/b.md"] }, 2],
    ["past the last shown row: the end", { index: 2, shown: ["/w/a.md", "/w/b.md"] }, 3],
    ["on the header: the end", {}, 3],
  ])("%s", (_, target, index) => {
    expect(folderDropIndex(target, full)).toBe(index);
  });
});
