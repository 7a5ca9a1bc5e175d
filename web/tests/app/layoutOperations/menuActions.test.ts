// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { FOLDER_NOT_SHOWN, layoutMenuActions } from "../../../src/app/layoutOperations/menuActions";
import { FolderDirectoryUnavailable } from "../../../src/app/layoutOperations/folderDirectory";
import type { FrameLayout } from "../../../src/app/layoutOperations/frameLayout";

const state = {
  fileGroups: [
    { id: "g1", name: "Work", folderPath: "/lib/Work", projectId: "p1", filePaths: [] },
    { id: "g2", name: "Loose", filePaths: [] },
  ],
  projects: [{ id: "p1", name: "Home", folderPath: "/lib/Home -- Project" }],
};

function world(directory: (id: string) => Promise<string>, reveal: (path: string) => Promise<void>) {
  const toasts: string[] = [];
  const shown: string[] = [];
  const renamedInPlace: string[] = [];
  const moves: string[] = [];
  let renaming: unknown = null;
  const layout = {
    operations: { moveFolderToProject: async (id: string, projectId: string | null) => (moves.push(`${id} → ${projectId}`), true) },
    runner: { refuse: (text: string) => void toasts.push(text) },
    ensureFolderDirectory: directory,
    renaming: { update: (change: (current: unknown) => unknown) => void (renaming = change(renaming)) },
  } as unknown as FrameLayout;
  const actions = layoutMenuActions(layout, () => state, {
    rename: async (path) => void renamedInPlace.push(path),
    archive: async () => undefined,
    reveal: async (path) => (shown.push(path), reveal(path)),
  });
  return { actions, toasts, shown, renamedInPlace, moves, renaming: () => renaming };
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

describe("renaming a tree folder", () => {
  // A Project's or a Folder's folder carries its name and marker: only their own rename keeps them in step.
  it.each([
    ["a Project's folder opens the Project's rename", "/lib/Home -- Project", { kind: "project", id: "p1", name: "Home" }, []],
    ["a Folder's folder opens the Folder's rename", "/lib/Work", { kind: "folder", id: "g1", name: "Work" }, []],
    ["a plain folder is renamed in place", "/lib/Other", null, ["/lib/Other"]],
  ])("%s", async (_case, path, renaming, inPlace) => {
    const w = world(async () => "", async () => undefined);
    await w.actions.rename(path);
    expect(w.renaming()).toEqual(renaming);
    expect(w.renamedInPlace).toEqual(inPlace);
  });
});

describe("moving a Folder to a Project from its menu", () => {
  it.each([
    ["another Project moves it", "g1", null, ["g1 → null"]],
    ["its own Project, the checked one, leaves it where it is", "g1", "p1", []],
    ["the root, for a Folder already there, leaves it too", "g2", null, []],
  ])("%s", async (_case, id, projectId, moves) => {
    const w = world(async () => "", async () => undefined);
    await w.actions.moveFolderToProject(id, projectId);
    expect(w.moves).toEqual(moves);
  });
});
