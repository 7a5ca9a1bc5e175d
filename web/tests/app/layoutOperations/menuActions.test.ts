// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { FOLDER_NOT_SHOWN, layoutMenuActions } from "../../../src/app/layoutOperations/menuActions";
import { FolderDirectoryUnavailable } from "../../../src/app/layoutOperations/folderDirectory";
import type { FrameLayout } from "../../../src/app/layoutOperations/frameLayout";

const state = { fileGroups: [{ id: "g1", name: "Work", folderPath: "/lib/Work", filePaths: [] }] };

function world(directory: () => Promise<string>, reveal: (path: string) => Promise<void>) {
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

  it("shows a plain folder or document directly", async () => {
    const w = world(async () => Promise.reject(new Error("not asked")), async () => undefined);
    await w.actions.reveal("/lib/Plan.md");
    expect(w.shown).toEqual(["/lib/Plan.md"]);
  });
});
