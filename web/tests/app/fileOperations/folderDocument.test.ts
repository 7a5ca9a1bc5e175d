// A document made for a Folder from elsewhere: the Folder's directory first,
// then the document under it in the tree and last in the Folder.
import { describe, expect, it, vi } from "vitest";
import { createFolderDocument, FOLDER_UNAVAILABLE, type FolderDocumentDeps } from "../../../src/app/fileOperations/folderDocument";

function world(overrides: Partial<FolderDocumentDeps> = {}) {
  let settings: Record<string, unknown> = {
    homeFolder: "/lib",
    fileTree: [{ name: "Notes", path: "/lib/Notes", type: "folder", children: [{ name: "Old.md", path: "/lib/Notes/Old.md", type: "file" }] }],
    fileGroups: [{ id: "g1", name: "Notes", folderPath: "/lib/Notes", filePaths: ["/lib/Notes/Old.md"] }, { id: "g2", name: "Other", filePaths: [] }],
  };
  const createUnique = vi.fn(async (folder: string, name: string) => ({ path: `${folder}/${name}.md`, fileName: `${name}.md`, current: true }));
  const deps: FolderDocumentDeps = {
    ensureFolderDirectory: async () => "/lib/Notes",
    createUnique,
    settings: () => settings,
    updateSettings: (patch) => void (settings = { ...settings, ...patch }),
    library: () => "/lib",
    ...overrides,
  };
  return { deps, createUnique, settings: () => settings };
}

describe("a document made for a Folder", () => {
  it("is made in the Folder's directory, shown under it in the tree and listed last in the Folder", async () => {
    const { deps, settings, createUnique } = world();
    await expect(createFolderDocument(deps, "g1", "Launch", "text")).resolves.toBe("/lib/Notes/Launch.md");
    expect(createUnique.mock.calls[0]!.slice(0, 3)).toEqual(["/lib/Notes", "Launch", "text"]);
    const groups = settings().fileGroups as { id: string; filePaths: string[] }[];
    expect(groups.map((g) => g.filePaths)).toEqual([["/lib/Notes/Old.md", "/lib/Notes/Launch.md"], []]);
    const tree = settings().fileTree as { children: { path: string }[] }[];
    expect(tree[0]!.children.map((c) => c.path)).toContain("/lib/Notes/Launch.md");
  });

  it("says the folder is unavailable when its directory cannot be made sure of, and makes nothing", async () => {
    const { deps, settings, createUnique } = world({ ensureFolderDirectory: async () => Promise.reject(new Error("Couldn't create or access this folder.")) });
    const before = settings();
    await expect(createFolderDocument(deps, "g1", "Launch", "text")).rejects.toThrow(FOLDER_UNAVAILABLE);
    expect(createUnique).not.toHaveBeenCalled();
    expect(settings()).toBe(before);
  });

  it.each([
    ["the creation's own reason", "Names can't contain “/”.", "Names can't contain “/”."],
    ["no reason", null, "Choose a valid file name."],
  ])("a refused name fails with %s and files nothing", async (_, reason, message) => {
    const { deps, settings } = world({
      createUnique: async (_folder, _name, _text, refuse) => {
        if (reason) refuse(reason);
        return null;
      },
    });
    const before = settings();
    await expect(createFolderDocument(deps, "g1", "a/b", "text")).rejects.toThrow(message);
    expect(settings()).toBe(before);
  });
});
