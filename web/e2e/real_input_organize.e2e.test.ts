// Organize Projects from the window with real keys and clicks (xdotool,
// under a window manager), a document open and just typed into: the page
// stays, the document follows its Folder into the Project's new folder,
// what was typed before and after the click is in the file at its new path,
// and the tree shows the new folders. A note whose file Resource lies in its
// Folder is rewritten as it moves (a new file at its new path), and stays
// open and listed all the same. An alarm on the note follows it.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, dismissOrganize, ORGANIZE_DIALOG, until } from "./app_session";
import { editorText } from "./document_editor";
import { findNow, markPage, pendingLibrary, readIfThere, row, saveData, savedData } from "./layout_library";
import { RealWindow } from "./real_input";

describe.each([
  ["a plain note", false],
  ["a note whose Resource lies in its Folder", true],
])("organizing Projects with %s open", (_, withResource) => {
  let session: AppSession;
  let window: RealWindow;
  const library = pendingLibrary("velmar-real-organize-");
  const idea = join(library.notes, "Idea.md");
  const project = join(library.dir, "Work — Project");
  const moved = join(project, "Notes -- Folder", "Idea.md");
  const sketch = (folder: string) => join(folder, "Sketch.txt");
  // An alarm set on the note for tomorrow goes with it.
  const alarm = { at: Date.now() + 86_400_000, sound: "chime" };
  saveData(library.home, { fileAlarms: { sound: "chime", alarms: { [idea]: alarm } } });
  if (withResource) {
    writeFileSync(sketch(library.notes), "lines\n");
    writeFileSync(idea, `---\nresources:\n  - id: res-sketch\n    type: file\n    title: Sketch\n    url: ${sketch(library.notes)}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Idea\n\nan idea\n`);
  }

  beforeAll(async () => {
    session = await AppSession.start(library.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await dismissOrganize(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps the page, takes the typed text to the document's new path, and shows the new folders", async () => {
    await until(() => findNow(session, row(library.notes)), "the Folder's folder in the tree", 60000);
    if ((await findNow(session, row(idea))) === null) await window.click(row(library.notes));
    await until(() => findNow(session, row(idea)), "Idea.md in the tree", 30000);
    await window.click(row(idea));
    await until(async () => (await editorText(session))?.includes("an idea"), "Idea open", 30000);
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(" before");
    await markPage(session);

    await window.click(".stats-btn");
    await until(() => findNow(session, ".projects-picker"), "the Projects picker", 30000);
    await window.clickText(".projects-picker button", "Manage");
    await window.clickText(".projects-picker button", "Organize Project folders…");
    await until(() => findNow(session, ORGANIZE_DIALOG), "the Organize Projects dialog", 30000);
    await window.hover(`${ORGANIZE_DIALOG} h2`);
    await window.clickText(`${ORGANIZE_DIALOG} button`, "Organize");
    await until(async () => (await findNow(session, ORGANIZE_DIALOG)) === null, "the dialog closed once organized", 60000);
    expect(savedData(library.home).projectLayout.migrationStatus).toBe("organized");
    expect(await session.execute("return window.__beforeReload === true;")).toBe(true);
    expect(existsSync(idea)).toBe(false);
    expect(readIfThere(moved)).toContain("an idea before");
    if (withResource) expect(readIfThere(moved)).toContain(`url: ${sketch(join(project, "Notes -- Folder"))}`);

    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(" after");
    await until(() => readIfThere(moved)?.includes("an idea before after") === true, "the keys after organizing in Idea.md at its new path", 30000);
    expect(existsSync(idea)).toBe(false);
    expect(savedData(library.home).activeFile).toBe(moved);
    expect(savedData(library.home).projectLayout.fileGroups[0].filePaths).toEqual([moved]);
    expect(savedData(library.home).fileAlarms.alarms).toEqual({ [moved]: alarm });
    await until(() => findNow(session, row(project)), "the Project's new folder in the tree", 30000);
    await window.click(row(project));
    await until(() => findNow(session, row(join(project, "Notes -- Folder"))), "the moved Folder inside it", 30000);
  }, 180000);
});
