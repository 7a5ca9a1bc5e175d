// Undo through the window, one change after another: a document moved
// between Folders, a rename, an archive, a note and a task deleted from the
// side panel, each undone in turn (newest first) by Ctrl+Z or the toast's
// Undo and checked on disk, then redone where the change has a redo; then
// side-panel tasks reordered and moved into another document, each undone.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, clickText, dragElement, elementWithText, until } from "./app_session";
import { addDraftsFolder, choose, editorText, markPage, openMenu, pageReloaded, savedData, seedLibrary, type Library, folderRow, readIfThere, archivedCopies, historyIdle } from "./layout_library";

// Side-panel items as the app writes them, so that a restored item is written back byte for byte.
const PLAN = `---
notes:
  - id: note-1
    createdAt: "2026-03-01T10:00:00.000Z"
    title: Call Ana about the venue
    content: ""
tasks:
  - id: task-1
    createdAt: "2026-03-01T10:00:00.000Z"
    content: Book the room
    completed: false
  - id: task-2
    createdAt: "2026-03-01T10:00:00.000Z"
    content: Send the invitations
    completed: false
---
# Plan

the plan
`;
const DRAFT = "# Draft\n\nfirst words\n";
const IDEA = "# Idea\n\nan idea\n";

/** The seeded library with a second Folder, Drafts in Beta, and the Plan's side-panel items. */
function seedJourney(): Library & { drafts: string } {
  const lib = addDraftsFolder(seedLibrary("velmar-undo-journey-"), { "Draft.md": DRAFT });
  writeFileSync(join(lib.alpha, "Plan.md"), PLAN);
  return lib;
}


describe("undoing mixed changes one by one", () => {
  let lib: Library & { drafts: string };
  let session: AppSession;
  const plan = () => join(lib.alpha, "Plan.md");
  const archived = () => archivedCopies(lib, "Idea.md");
  // A press while an undo runs is ignored: each waits for the last to finish.
  const idle = () => historyIdle(session);
  // Keys go to the window, not to a field that keeps Ctrl+Z for itself.
  const press = async (chord: "Control+z" | "Control+Shift+z") => {
    await idle();
    await session.execute("document.activeElement?.blur?.();");
    await session.keys(chord);
  };
  const pressUndoToast = async (message: string) => {
    await idle();
    await clickText(session, ".undo-toast:not(.error-toast)", `${message}Undo`);
  };
  // A change the page records once its move is done (a rename, an archive) is
  // on disk before it is undoable: the next step waits for its toast.
  const toastShown = (message: string, what: string) =>
    until(() => elementWithText(session, ".undo-toast:not(.error-toast)", `${message}Undo`), what, 30000);
  const errorToast = () => session.execute("return document.querySelector('.error-toast:not(.exiting)')?.textContent ?? null;");

  beforeAll(async () => {
    lib = seedJourney();
    session = await AppSession.start(lib.home.env);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("undoes a move, a rename, an archive and two deletions newest first, each on disk, and redoes the rename and the move", async () => {
    const idea = join(lib.notes, "Idea.md");
    const movedIdea = join(lib.drafts, "Idea.md");
    const draft = join(lib.drafts, "Draft.md");
    const sketch = join(lib.drafts, "Sketch.md");

    // 1. A document moved to another Folder (the page reloads after the move).
    await markPage(session);
    await openMenu(session, folderRow(idea));
    await choose(session, "Move to Folder", "Drafts");
    await until(() => readIfThere(movedIdea) === IDEA && !existsSync(idea), "Idea.md moved into Drafts", 30000);
    await pageReloaded(session);

    // 2. A rename in the Folders list.
    await openMenu(session, folderRow(draft));
    await choose(session, "Rename");
    await until(() => session.find('input[aria-label="Rename file"]'), "the rename field", 30000);
    await session.keys("Control+a", "Sketch", "Enter");
    await until(() => readIfThere(sketch) === DRAFT && !existsSync(draft), "Draft.md renamed to Sketch.md", 30000);
    await toastShown("Renamed to Sketch.md", "the rename's undo toast");

    // 3. An archive, whose toast's Undo brings it straight back; archived again for the rest of the journey.
    const archive = async () => {
      await openMenu(session, folderRow(movedIdea));
      await choose(session, "Archive");
      const archivedName = await until(() => archived()[0], "Idea.md archived", 30000);
      await toastShown("Archived Idea.md", "the archive's undo toast");
      return archivedName;
    };
    const first = await archive();
    expect(readIfThere(join(lib.dir, "Archived", first))).toBe(IDEA);
    await pressUndoToast("Archived Idea.md");
    await until(() => readIfThere(movedIdea) === IDEA && archived().length === 0, "the archive undone by its toast", 30000);
    const name = await archive();

    // 4 and 5. A note and a task deleted from the side panel.
    await session.click('[data-item-id="note-1"] [aria-label="Delete note"]');
    // The toast is looked for first: it is up for a few seconds from the deletion, the write to disk may come later.
    await toastShown("Moved 1 note to trash", "the note deletion's undo toast");
    await until(() => /deleted: true/.test(readIfThere(plan()) ?? ""), "the note in the trash on disk", 30000);
    const noteDeleted = readIfThere(plan());
    await session.click(".side-panel-header-hint");
    await session.click('[data-item-id="task-1"] [aria-label="Delete task"]');
    await until(() => (readIfThere(plan())?.match(/deleted: true/g) ?? []).length === 2, "the task in the trash on disk", 30000);

    // Undone newest first: the task by its toast, the rest by Ctrl+Z.
    await pressUndoToast("Moved 1 task to trash");
    await until(() => readIfThere(plan()) === noteDeleted, "the task back, the note still in the trash", 30000);
    await press("Control+z");
    await until(() => readIfThere(plan()) === PLAN, "the Plan byte for byte as it was", 30000);
    await press("Control+z");
    await until(() => readIfThere(movedIdea) === IDEA && !existsSync(join(lib.dir, "Archived", name)), "the archive undone", 30000);
    await press("Control+z");
    await until(() => readIfThere(draft) === DRAFT && !existsSync(sketch), "the rename undone", 30000);

    // A rename has a redo; undone again, the move is next.
    await press("Control+Shift+z");
    await until(() => readIfThere(sketch) === DRAFT && !existsSync(draft), "the rename redone", 30000);
    await press("Control+z");
    await until(() => readIfThere(draft) === DRAFT && !existsSync(sketch), "the rename undone again", 30000);

    await markPage(session);
    await press("Control+z");
    await until(() => readIfThere(idea) === IDEA && !existsSync(movedIdea), "the move undone", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups.find((f: { id: string }) => f.id === "group-notes")?.filePaths.includes(idea), "Idea.md back in Notes", 30000);

    // Nothing left, in the editor either (the Plan is open there): Ctrl+Z says so and touches nothing.
    await until(async () => (await editorText(session))?.includes("the plan"), "the Plan in the editor", 30000);
    expect(savedData(lib.home).appMode ?? "editor").toBe("editor");
    await press("Control+z");
    await until(async () => (await errorToast()) === "Nothing to undo.", "the notice that nothing can be undone", 30000);
    expect([readIfThere(idea), readIfThere(draft), readIfThere(plan())]).toEqual([IDEA, DRAFT, PLAN]);

    // The move's redo survives the reload that undid it.
    await markPage(session);
    await press("Control+Shift+z");
    await until(() => readIfThere(movedIdea) === IDEA && !existsSync(idea), "the move redone", 30000);
    await pageReloaded(session);
  }, 600_000);

  it("takes back a task dragged to another place in the list, and one dragged onto another document", async () => {
    const draft = join(lib.drafts, "Draft.md");
    const task = (id: string) => `[data-item-id="${id}"]`;
    const order = () => [...(readIfThere(plan()) ?? "").matchAll(/- id: (task-\d)/g)].map((match) => match[1]);
    await until(async () => (await editorText(session))?.includes("the plan"), "the Plan in the editor", 30000);
    if (!(await session.find(task("task-1")))) await session.click(".side-panel-header-hint");
    const first = await until(() => session.find(task("task-1")), "the Plan's tasks in the side panel", 30000);

    // Dropped above the first task: the list's order changes on disk, and Ctrl+Z puts it back byte for byte.
    await dragElement(session, (await session.find(task("task-2")))!, first, -6);
    await until(() => order().join() === "task-2,task-1", "the tasks reordered on disk", 30000);
    await until(async () => (await session.execute("return document.querySelector('.undo-toast:not(.error-toast)')?.textContent ?? '';"))?.startsWith("Moved task"), "the reorder's toast", 30000);
    await press("Control+z");
    await until(() => readIfThere(plan()) === PLAN, "the order undone on disk", 30000);

    // Dropped on a document's row in the Folders list: the task moves into that document, and back again.
    await dragElement(session, (await session.find(task("task-1")))!, (await session.find(folderRow(draft)))!);
    await until(() => /id: task-1/.test(readIfThere(draft) ?? "") && order().join() === "task-2", "the task moved into Draft.md", 30000);
    await until(async () => (await session.execute("return document.querySelector('.undo-toast:not(.error-toast)')?.textContent ?? '';")) === "Moved task to DraftUndo", "the move's toast", 30000);
    await press("Control+z");
    await until(() => readIfThere(plan()) === PLAN && !/task-1/.test(readIfThere(draft) ?? ""), "the task back in the Plan in its place", 30000);
  }, 300_000);
});
