// @vitest-environment node
// The tree read again over real folders: the client lists the disk as the
// core does (recursive, hidden entries left out, a missing folder answered
// with the code "missing").
import { mkdirSync, mkdtempSync, readdirSync, realpathSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHANGED_FOLDER_REFRESH_FAILED, FOLDER_REFRESH_FAILED, refreshLibraryTree } from "../../src/app/libraryTree";
import type { FileTreeNode } from "../../src/model/appState";
import type { DirectoryNode } from "../../src/platform/native";

function listing(path: string): DirectoryNode {
  const name = path.slice(path.lastIndexOf("/") + 1);
  if (!statSync(path).isDirectory()) return { name, path, type: "file" };
  const children = readdirSync(path).filter((entry) => !entry.startsWith(".")).sort().map((entry) => listing(join(path, entry)));
  return { name, path, type: "folder", children };
}

const disk = {
  readDirectory: async (path: string) => {
    try {
      return listing(path);
    } catch {
      throw { code: "missing", message: `${path} is missing` };
    }
  },
};

/** Each row by name, nested rows indented, closed folders marked. */
function rows(nodes: readonly FileTreeNode[] | null, depth = 0): string[] {
  return (nodes ?? []).flatMap((node) => [
    `${"  ".repeat(depth)}${node.name}${node.type === "folder" && !node.expanded ? " (closed)" : ""}`,
    ...rows(node.children ?? [], depth + 1),
  ]);
}

let root: string;
let library: string;
beforeEach(() => {
  root = realpathSync(mkdtempSync(join(tmpdir(), "velmar-tree-")));
  library = join(root, "Velmar");
  mkdirSync(join(library, "Work"), { recursive: true });
  writeFileSync(join(library, "Plan.md"), "# Plan\n");
  writeFileSync(join(library, "Work", "Task.md"), "# Task\n");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("reading the library tree again", () => {
  it("shows entries made and drops entries gone at the library's top and below it, keeping opened folders open", async () => {
    const saved = await refreshLibraryTree(disk, library, undefined);
    expect(rows(saved)).toEqual(["Plan.md", "Work (closed)", "  Task.md"]);
    const opened = saved!.map((node) => (node.type === "folder" ? { ...node, expanded: true } : node));
    writeFileSync(join(library, "Added.md"), "");
    writeFileSync(join(library, "Work", "Added below.md"), "");
    rmSync(join(library, "Plan.md"));
    rmSync(join(library, "Work", "Task.md"));
    expect(rows(await refreshLibraryTree(disk, library, opened))).toEqual(["Added.md", "Work", "  Added below.md"]);
  });

  it("keeps a connected folder and file after the library's rows, and the cached rows of a connected folder that cannot be read", async () => {
    const outside = join(root, "Outside");
    const gone = join(root, "Gone");
    mkdirSync(outside);
    writeFileSync(join(outside, "Far.md"), "");
    const saved: FileTreeNode[] = [
      { name: "Plan.md", path: join(library, "Plan.md"), type: "file" },
      { name: "Outside", path: outside, type: "folder", expanded: true, mode: "flat", children: [] },
      { name: "Gone", path: gone, type: "folder", children: [{ name: "Kept.md", path: join(gone, "Kept.md"), type: "file" }] },
      { name: "Single.md", path: join(root, "Single.md"), type: "file" },
    ];
    const tree = await refreshLibraryTree(disk, library, saved);
    expect(rows(tree)).toEqual(["Plan.md", "Work (closed)", "  Task.md", "Outside", "  Far.md", "Gone (closed)", "  Kept.md", "Single.md"]);
    expect(tree!.find((node) => node.path === outside)?.mode).toBe("flat");
    expect(vi.mocked(console.error).mock.calls.map(([message]) => message)).toEqual([FOLDER_REFRESH_FAILED]);
    // A read made for an outside change says so.
    vi.mocked(console.error).mockClear();
    await refreshLibraryTree(disk, library, saved, CHANGED_FOLDER_REFRESH_FAILED);
    expect(vi.mocked(console.error).mock.calls.map(([message]) => message)).toEqual(["Failed to refresh an externally changed directory:"]);
    // Only the library read: the roots beside it stay as given, unread.
    vi.mocked(console.error).mockClear();
    expect(rows(await refreshLibraryTree(disk, library, saved, FOLDER_REFRESH_FAILED, "kept"))).toEqual(["Plan.md", "Work (closed)", "  Task.md", "Outside", "Gone (closed)", "  Kept.md", "Single.md"]);
    expect(vi.mocked(console.error)).not.toHaveBeenCalled();
  });

  it.each<[string, (library: string) => FileTreeNode[] | undefined, string[]]>([
    ["an empty library with no saved tree shows as one open folder", () => undefined, ["Velmar"]],
    ["a library shown as one folder keeps that form as entries come", (dir) => [{ name: "Velmar", path: dir, type: "folder", expanded: true, children: [] }], ["Velmar", "  New.md"]],
  ])("%s", async (_name, saved, expected) => {
    const empty = join(root, "Empty");
    mkdirSync(empty);
    if (expected.length > 1) writeFileSync(join(empty, "New.md"), "");
    expect(rows(await refreshLibraryTree(disk, empty, saved(empty)))).toEqual(expected);
  });

  it("reads the saved roots alone when the library folder is missing, and leaves the tree without either", async () => {
    const saved: FileTreeNode[] = [{ name: "Work", path: join(library, "Work"), type: "folder", expanded: true, children: [] }];
    expect(rows(await refreshLibraryTree(disk, join(root, "Missing"), saved))).toEqual(["Work", "  Task.md"]);
    expect(await refreshLibraryTree(disk, join(root, "Missing"), undefined)).toBeNull();
  });
});
