// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { FOLDER_NOT_SHOWN, layoutMenuActions } from "../../../src/app/layoutOperations/menuActions";
import { FolderDirectoryUnavailable } from "../../../src/app/layoutOperations/folderDirectory";
import type { FrameLayout } from "../../../src/app/layoutOperations/frameLayout";

const state = {
  fileGroups: [
    { id: "g1", name: "Work", folderPath: "/lib/Work", filePaths: [] },
    { id: "g2", name: "Loose", filePaths: [] },
  ],
};

function world(directory: (id: string) => Promise<string>, reveal: (path: string) => Promise<void>) {
  const toasts: string[] = [];
  const shown: string[] = [];
  const layout = { operations: {}, runner: { refuse: (text: string) => void toasts.push(text) }, ensureFolderDirectory: directory } as unknown as FrameLayout;
  const actions = layoutMenuActions(layout, () => state, {
    rename: async () => undefined,
    archive: async () => undefined,
    reveal: async (path) => (shown.push(path), reveal(path)),
  });
  return { actions, toasts, shown };
}

describe("showing a Folder in the file manager", () => {
  it.each([
    ["shows the Folder's directory once it is made sure of", async () => "/lib/Work", async () => undefined, ["/lib/Work"], []],
    ["says so when the file manager cannot show it", async () => "/lib/Work", async () => Promise.reject(new Error("no file manager")), ["/lib/Work"], [FOLDER_NOT_SHOWN]],
    ["shows nothing more when the directory could not be made sure of (the page said why)", async () => Promise.reject(new FolderDirectoryUnavailable("repair")), async () => undefined, [], []],
  ])("%s", async (_case, directory, reveal, shown, toasts) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const w = world(directory, reveal);
    await w.actions.reveal("/lib/Work");
    quiet.mockRestore();
    expect(w.shown).toEqual(shown);
    expect(w.toasts).toEqual(toasts);
  });

  it.each([
    ["a Folder with its folder", "g1", async () => "/lib/Work", ["/lib/Work"], []],
    ["a Folder without one yet, whose folder is made", "g2", async () => "/lib/Loose", ["/lib/Loose"], []],
    ["a Folder whose folder could not be made (the page said why)", "g2", async () => Promise.reject(new FolderDirectoryUnavailable("repair")), [], []],
  ])("shows %s from its header", async (_case, id, directory, shown, toasts) => {
    const asked: string[] = [];
    const w = world(async () => (asked.push(id), directory()), async () => undefined);
    await w.actions.revealCollection(id);
    expect(asked).toEqual([id]);
    expect(w.shown).toEqual(shown);
    expect(w.toasts).toEqual(toasts);
  });

  it("shows a plain folder or document directly", async () => {
    const w = world(async () => Promise.reject(new Error("not asked")), async () => undefined);
    await w.actions.reveal("/lib/Plan.md");
    expect(w.shown).toEqual(["/lib/Plan.md"]);
  });
});
