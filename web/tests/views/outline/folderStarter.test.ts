import { afterEach, describe, expect, it, vi } from "vitest";
import type { FileTreeNode } from "../../../src/model/appState";
import { hasMarkdownFile, rememberFolderStarter, takeFolderStarter } from "../../../src/views/outline";

afterEach(() => sessionStorage.clear());

const file = (name: string): FileTreeNode => ({ name, path: `/lib/${name}`, type: "file" });
const folder = (name: string, children: FileTreeNode[]): FileTreeNode => ({ name, path: `/lib/${name}`, type: "folder", children });

describe("hasMarkdownFile", () => {
  it.each([
    ["a top-level note", [file("a.md")], false, true],
    ["a locked note", [file("a.mdlock")], false, true],
    ["a .markdown file", [file("A.MARKDOWN")], false, true],
    ["only other files", [file("a.txt"), file("md")], true, false],
    ["a nested note, shallow", [folder("sub", [file("deep.md")])], false, false],
    ["a nested note, deep", [folder("sub", [folder("deeper", [file("deep.md")])])], true, true],
    ["nothing", [], true, false],
  ])("%s", (_, tree, deep, expected) => {
    expect(hasMarkdownFile(tree, deep)).toBe(expected);
  });
});

describe("folder starter", () => {
  it("is taken once after being remembered", () => {
    rememberFolderStarter("/lib/Trips", "Trips");
    expect(takeFolderStarter()).toEqual({ folderPath: "/lib/Trips", folderName: "Trips" });
    expect(takeFolderStarter()).toBeNull();
  });

  it.each(["not json", "null", '{"folderPath":3,"folderName":"x"}', '{"folderName":"x"}'])("reads %s as nothing, and removes it", (raw) => {
    sessionStorage.setItem("velmar.folderStarterPending", raw);
    expect(takeFolderStarter()).toBeNull();
    expect(sessionStorage.getItem("velmar.folderStarterPending")).toBeNull();
  });

  it("carries on when the storage refuses", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => rememberFolderStarter("/lib/x", "x")).not.toThrow();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(takeFolderStarter()).toBeNull();
  });
});
