// Mixed changes made with real keys and clicks (xdotool, under a window
// manager) and then undone one by one with Ctrl+Z and redone with
// Ctrl+Shift+Z through GTK's own Undo and Redo accelerators: a new document
// typed in (the typing undone in the editor), a move between Folders, a note
// deleted from the side panel, a rename and an archive (first taken back by
// its toast's Undo under the pointer), each step checked on disk.
import { existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { addDraftsFolder, findNow, markPage, pageReloaded, savedData, seedLibrary, type Library, folderRow, readIfThere, archivedCopies, historyIdle } from "./layout_library";
import { RealWindow } from "./real_input";

// A side-panel note as the app writes it, so that a restored note is written back byte for byte.
const PLAN = `---
notes:
  - id: note-1
    createdAt: "2026-03-01T10:00:00.000Z"
    title: Call Ana about the venue
    content: ""
---
# Plan

the plan
`;
const IDEA = "# Idea\n\nan idea\n";

/** The seeded library with a second Folder, Drafts in Beta, and a note in the Plan's side panel. */
function seedJourney(): Library & { drafts: string } {
  const lib = addDraftsFolder(seedLibrary("velmar-real-undo-"));
  writeFileSync(join(lib.alpha, "Plan.md"), PLAN);
  return lib;
}


describe("mixed changes undone and redone with real keys", () => {
  let lib: Library & { drafts: string };
  let session: AppSession;
  let window: RealWindow;
  const archived = () => archivedCopies(lib, "Idea.md");
  // A press while an undo runs is ignored: each waits for the last to finish.
  const idle = () => historyIdle(session);
  const toast = () => session.execute("return document.querySelector('.error-toast:not(.exiting)')?.textContent ?? null;");
  /** Presses a chord with the keyboard focus on no text field, so the window's history takes it: a field that has it loses it to a click on the sidebar's header. */
  const pressOutsideFields = async (chord: "ctrl+z" | "ctrl+shift+z") => {
    await idle();
    const inField = () => session.execute("return !!document.activeElement?.closest('input, textarea, [contenteditable]');");
    if (await inField()) await window.click(".sidebar-header");
    await until(async () => !(await inField()), "the focus off every text field", 5000);
    await window.press(chord);
  };
  /** Presses the chord in the editor until the file reads `wanted`, at most four times: the editor takes
   * keys typed without a pause as one change, and on a loaded machine a pause can split the typing in two. */
  const pressInEditorUntil = async (chord: "ctrl+z" | "ctrl+shift+z", path: string, wanted: string | null, what: string) => {
    for (let presses = 0; presses < 4 && readIfThere(path) !== wanted; presses++) {
      const before = readIfThere(path);
      await window.press(chord);
      if (!(await until(() => readIfThere(path) !== before, `a change of ${path}`, 10000).then(() => true, () => false))) break;
    }
    await onDisk(() => readIfThere(path) === wanted, what);
  };
  /** Waits until `check` holds, naming the files' state when it does not. */
  const onDisk = (check: () => boolean, what: string) =>
    until(check, what, 30000).catch(async (error) => {
      const list = (dir: string) => (existsSync(dir) ? readdirSync(dir).filter((n) => !n.startsWith(".")).join(", ") : "missing");
      const shown = await toast().catch(() => null);
      const sketch = readIfThere(join(lib.notes, "Sketch.md"));
      throw new Error(
        `${error.message}; Notes holds [${list(lib.notes)}], Drafts [${list(lib.drafts)}], Archived [${list(join(lib.dir, "Archived"))}]; ` +
          `Sketch.md in Notes reads ${JSON.stringify(sketch)}; the toast says ${JSON.stringify(shown)}`,
      );
    });

  beforeAll(async () => {
    lib = seedJourney();
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("undoes typing in the editor, then an archive, a rename, a note deletion and a move newest first, each on disk, and redoes them", async () => {
    const plan = join(lib.alpha, "Plan.md");
    const idea = join(lib.notes, "Idea.md");
    const sketch = join(lib.notes, "Sketch.md");
    const moved = join(lib.drafts, "Sketch.md");
    const outline = join(lib.drafts, "Outline.md");

    // A new document in Notes from the Folder's +, typed in; the typing
    // undone and redone by the editor's own history, the focus in it.
    await window.click("button[aria-label='New file in Notes']");
    await until(() => findNow(session, "input[aria-label='New file name']"), "the name field", 10000);
    await window.type("Sketch");
    await window.press("Return");
    await onDisk(() => existsSync(sketch), "Sketch.md made");
    await until(() => findNow(session, folderRow(sketch)), "Sketch.md in the Folder", 30000);
    const empty = readIfThere(sketch);
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type("first words");
    await onDisk(() => readIfThere(sketch)?.includes("first words") === true, "the typing in Sketch.md");
    const typed = readIfThere(sketch);
    await pressInEditorUntil("ctrl+z", sketch, empty, "the typing undone in Sketch.md");
    await pressInEditorUntil("ctrl+shift+z", sketch, typed, "the typing redone in Sketch.md");

    // Moved to the other Folder (the page loads again after a move).
    await markPage(session);
    await window.click(folderRow(sketch), 3);
    await window.clickText(".context-menu-item .context-menu-label", "Move to Folder");
    await window.clickText(".context-menu-item .context-menu-label", "Drafts");
    await onDisk(() => readIfThere(moved) === typed && !existsSync(sketch), "Sketch.md moved into Drafts");
    await pageReloaded(session);

    // The Plan opened again from Recent, and its note deleted from the side panel.
    await window.click(`.sidebar-list--recent .sidebar-list__row[data-list-path="${plan}"]`);
    await until(async () => (await editorText(session))?.includes("the plan"), "the Plan in the editor", 30000);
    await window.click('[data-item-id="note-1"] [aria-label="Delete note"]');
    await onDisk(() => /deleted: true/.test(readIfThere(plan) ?? ""), "the note in the trash on disk");

    // Renamed in the Folders list.
    await window.click(folderRow(moved), 3);
    await window.clickText(".context-menu-item .context-menu-label", "Rename");
    await until(() => session.execute("return document.activeElement?.getAttribute('aria-label') === 'Rename file';"), "the rename field focused", 10000);
    await window.press("ctrl+a");
    await window.type("Outline");
    await window.press("Return");
    await onDisk(() => readIfThere(outline) === typed && !existsSync(moved), "Sketch.md renamed to Outline.md");

    // Idea archived; the toast's Undo pressed with the pointer brings it back, and it is archived again.
    // The archive is undoable once its toast shows: the file moves first, and
    // the change is recorded after the moved document is saved.
    const archive = async () => {
      await window.click(folderRow(idea), 3);
      await window.clickText(".context-menu-item .context-menu-label", "Archive");
      const name = await until(() => archived()[0], "Idea.md archived", 30000);
      await until(() => session.execute("return [...document.querySelectorAll('.undo-toast:not(.error-toast):not(.exiting)')].some((t) => t.textContent.startsWith('Archived Idea.md'));"), "the archive's toast", 30000);
      return name;
    };
    await archive();
    await idle();
    await window.clickText(".undo-toast:not(.error-toast)", "Archived Idea.mdUndo");
    await onDisk(() => readIfThere(idea) === IDEA && archived().length === 0, "the archive undone by its toast");
    await until(() => findNow(session, folderRow(idea)), "Idea.md back in Notes", 30000);
    const name = await archive();
    expect(readIfThere(join(lib.dir, "Archived", name))).toBe(IDEA);

    // Undone newest first by Ctrl+Z; the rename redone and undone again on the way.
    await pressOutsideFields("ctrl+z");
    await onDisk(() => readIfThere(idea) === IDEA && archived().length === 0, "the archive undone");
    await pressOutsideFields("ctrl+z");
    await onDisk(() => readIfThere(moved) === typed && !existsSync(outline), "the rename undone");
    await pressOutsideFields("ctrl+shift+z");
    await onDisk(() => readIfThere(outline) === typed && !existsSync(moved), "the rename redone");
    await pressOutsideFields("ctrl+z");
    await onDisk(() => readIfThere(moved) === typed && !existsSync(outline), "the rename undone again");
    await pressOutsideFields("ctrl+z");
    await onDisk(() => readIfThere(plan) === PLAN, "the Plan byte for byte as it was");
    await markPage(session);
    await pressOutsideFields("ctrl+z");
    await onDisk(() => readIfThere(sketch) === typed && !existsSync(moved), "the move undone");
    await pageReloaded(session);
    await pressOutsideFields("ctrl+z");
    await until(async () => (await toast()) === "Nothing to undo.", "the notice that nothing more can be undone", 30000);
    expect([readIfThere(sketch), readIfThere(idea), readIfThere(plan)]).toEqual([typed, IDEA, PLAN]);

    // The move's redo survives the reload that undid it.
    await markPage(session);
    await pressOutsideFields("ctrl+shift+z");
    await onDisk(() => readIfThere(moved) === typed && !existsSync(sketch), "the move redone");
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups.find((f: { id: string }) => f.id === "group-drafts")?.filePaths.includes(moved), "Sketch.md saved in Drafts", 30000);
    expect([readIfThere(idea), readIfThere(plan)]).toEqual([IDEA, PLAN]);
  }, 400_000);
});
