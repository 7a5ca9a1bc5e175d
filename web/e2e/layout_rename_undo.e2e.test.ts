// Undo and Redo of Project and Folder renames through the window: each
// rename reloads the page, and Ctrl+Z and Ctrl+Shift+Z after it rename
// exactly that Folder or Project back or again, on disk, in the saved state
// and in the sidebar. An old name taken meanwhile is said, and nothing moves.
import { existsSync, mkdirSync, rmdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { choose, findNow, markPage, openMenu, pageReloaded, renameInDialog, row, savedData, seedLibrary, type Library, historyIdle } from "./layout_library";

const header = (id: string) => `.sidebar-folder[data-group-id="${id}"] .sidebar-folder__header`;

describe("undoing Project and Folder renames", () => {
  let lib: Library;
  let session: AppSession;
  const idle = () => historyIdle(session);
  // Keys go to the window, not to a field that keeps Ctrl+Z for itself.
  const press = async (chord: "Control+z" | "Control+Shift+z") => {
    await idle();
    await session.execute("document.activeElement?.blur?.();");
    await session.keys(chord);
  };
  const folderName = () => session.execute(`return document.querySelector('.sidebar-folder[data-group-id="group-notes"] .sidebar-folder__name')?.textContent ?? null;`).catch(() => null);
  const saved = (kind: "projects" | "fileGroups", id: string) => savedData(lib.home).projectLayout[kind].find((entry: { id: string }) => entry.id === id);
  const undoToast = () => session.execute("return document.querySelector('.undo-toast:not(.error-toast):not(.exiting)')?.textContent ?? null;").catch(() => null);
  const errorToast = () => session.execute("return document.querySelector('.error-toast:not(.exiting)')?.textContent ?? null;").catch(() => null);

  /** Presses the chord, which renames and reloads; waits for the folder on disk, the reloaded page and the saved name. */
  const renamedBy = async (chord: "Control+z" | "Control+Shift+z", folder: string, gone: string, check: () => boolean, what: string) => {
    await markPage(session);
    await press(chord);
    await until(() => existsSync(folder) && !existsSync(gone), `${what} on disk`, 30000);
    await pageReloaded(session);
    await until(check, `${what} in the saved state`, 30000);
  };

  beforeAll(async () => {
    lib = seedLibrary("velmar-rename-undo-");
    session = await AppSession.start(lib.home.env);
  }, 120000);
  afterAll(async () => session?.quit());

  it("undoes and redoes a Folder rename, then a Project rename, and says when the old name is taken", async () => {
    const notes = lib.notes;
    const journal = join(lib.alpha, "Journal -- Folder");
    const gamma = join(lib.dir, "Gamma -- Project");

    // The Folder renamed from its header; after the reload its toast still offers Undo.
    await markPage(session);
    await openMenu(session, header("group-notes"));
    await choose(session, "Rename");
    await renameInDialog(session, "Journal");
    await until(() => existsSync(join(journal, "Idea.md")) && !existsSync(notes), "the renamed Folder folder", 30000);
    await pageReloaded(session);
    await until(async () => (await folderName()) === "Journal", "the new name in the Folders list", 30000);
    await until(async () => (await undoToast()) === "Renamed to JournalUndo", "the rename's toast after the reload", 30000);

    await renamedBy("Control+z", notes, journal, () => saved("fileGroups", "group-notes")?.name === "Notes", "the Folder back as Notes");
    expect(saved("fileGroups", "group-notes")).toMatchObject({ folderPath: notes, filePaths: [join(notes, "Idea.md")] });
    await until(async () => (await folderName()) === "Notes", "the old name in the Folders list", 30000);

    await renamedBy("Control+Shift+z", journal, notes, () => saved("fileGroups", "group-notes")?.name === "Journal", "the Folder Journal again");
    await until(async () => (await folderName()) === "Journal", "the name redone in the Folders list", 30000);

    // A Project renamed from its tree row: undone, its folder and the Folder inside come back.
    await markPage(session);
    await openMenu(session, row(lib.alpha));
    await choose(session, "Rename");
    await renameInDialog(session, "Gamma");
    await until(() => existsSync(gamma) && !existsSync(lib.alpha), "the renamed Project folder", 30000);
    await pageReloaded(session);
    await until(() => saved("projects", "project-alpha")?.name === "Gamma", "the saved Project name", 30000);
    // The reloaded page takes its history back as it starts: its toast shows once it has.
    await until(async () => (await undoToast()) === "Renamed to GammaUndo", "the Project rename's toast after the reload", 30000);
    await renamedBy("Control+z", lib.alpha, gamma, () => saved("projects", "project-alpha")?.name === "Alpha", "the Project back as Alpha");
    expect(saved("projects", "project-alpha")).toMatchObject({ folderPath: lib.alpha });
    expect(saved("fileGroups", "group-notes")).toMatchObject({ name: "Journal", folderPath: journal });
    await until(() => findNow(session, row(lib.alpha)), "the Project's old folder in the tree", 60000);

    // The Folder's old name taken on disk meanwhile: Undo says so and nothing moves.
    mkdirSync(notes);
    await press("Control+z");
    await until(
      async () => (await errorToast()) === "Couldn't undo the rename. A folder with that name already exists. Choose a different folder name.",
      "the notice that the old name is taken",
      30000,
    );
    expect([existsSync(join(journal, "Idea.md")), saved("fileGroups", "group-notes")?.name]).toEqual([true, "Journal"]);
    // Freed again, the same Undo goes through.
    rmdirSync(notes);
    await renamedBy("Control+z", join(notes, "Idea.md"), journal, () => saved("fileGroups", "group-notes")?.name === "Notes", "the Folder back as Notes once free");
  }, 600_000);
});
