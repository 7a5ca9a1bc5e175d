// Dragging documents between Folders with the pointer: three documents
// selected in one Folder and dragged onto another Folder's rows move there in
// one batch, on disk and in the Folder's list, before the row the pointer was
// over, and the toast names the three.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, dragElement, until } from "./app_session";
import { addDraftsFolder, appStatePath, editorText, findNow, folderRow, readIfThere, savedData, seedLibrary, type Library } from "./layout_library";

const NAMES = ["Idea.md", "One.md", "Two.md"];

/** Notes (in Alpha) lists Idea, One and Two; Drafts (in Beta) lists Draft. */
function seedFolders(): Library & { drafts: string } {
  const lib = addDraftsFolder(seedLibrary("velmar-folder-drag-"), { "Draft.md": "# Draft\n\nfirst words\n" });
  for (const name of ["One.md", "Two.md"]) writeFileSync(join(lib.notes, name), `# ${name}\n\nbody of ${name}\n`);
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  const notes = state.data.projectLayout.fileGroups.find((group: { id: string }) => group.id === "group-notes");
  notes.filePaths = NAMES.map((name) => join(lib.notes, name));
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  return lib;
}

describe("dragging a Folder's selected documents onto another Folder", () => {
  let lib: Library & { drafts: string };
  let session: AppSession;

  beforeAll(async () => {
    lib = seedFolders();
    session = await AppSession.start(lib.home.env);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("moves all three in one batch, before the row under the pointer, and the toast names 3 files", async () => {
    const draft = join(lib.drafts, "Draft.md");
    for (const name of NAMES) await until(() => findNow(session, folderRow(join(lib.notes, name))), `the row of ${name}`, 60000);
    // Command-clicks (Control here) build the selection without opening anything.
    for (const name of NAMES) {
      await session.execute(
        "document.querySelector(arguments[0]).dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));",
        folderRow(join(lib.notes, name)),
      );
    }
    await until(async () => (await session.execute("return document.querySelectorAll('.sidebar-list__row--selected').length;")) === 3, "three selected rows");

    const source = await session.find(folderRow(join(lib.notes, "One.md")));
    const target = await session.find(folderRow(draft));
    // Above the middle of Draft's row: the documents land before it.
    await dragElement(session, source as string, target as string, -4);

    const moved = NAMES.map((name) => join(lib.drafts, name));
    await until(() => moved.every((path) => readIfThere(path) !== null) && NAMES.every((name) => readIfThere(join(lib.notes, name)) === null), "the three documents in Drafts on disk", 120000);
    await until(
      () => JSON.stringify(savedData(lib.home).projectLayout.fileGroups.find((group: { id: string }) => group.id === "group-drafts")?.filePaths) === JSON.stringify([...moved, draft]),
      "Drafts listing them before Draft, in the Folder's order",
      60000,
    );
    await until(
      async () => ((await session.execute("return document.querySelector('.undo-toast-message')?.textContent ?? '';").catch(() => "")) as string).includes("Moved 3 files to another folder"),
      "the batch's toast",
      60000,
    );
    expect(savedData(lib.home).projectLayout.fileGroups.find((group: { id: string }) => group.id === "group-notes")?.filePaths).toEqual([]);
  }, 300_000);
});
