// Moving around without the mouse in the real shell: Back and Forward
// between documents opened from the command line, and the Escape key.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, until } from "./app_session";

const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";

const editorText = (session: AppSession): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, EDITOR);

const waitForEditor = (session: AppSession, text: string) =>
  until(async () => (await editorText(session))?.includes(text), `the editor to show ${JSON.stringify(text)}`, 20000, 50);

const activeMode = (session: AppSession): Promise<string | null> =>
  session.execute("const b = document.querySelector('.toolbar-mode-btn--active'); return b ? b.textContent : null;");

const editorFocused = (session: AppSession): Promise<boolean> =>
  session.execute("return !!document.activeElement && !!document.activeElement.closest('.ProseMirror, .raw-markdown-editor');");

describe("navigation and the keyboard", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("goes Back and Forward between the last two documents, never stuck on the current one", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-navigation-");
    const first = join(root, "First.md");
    const second = join(root, "Second.md");
    writeFileSync(first, "# First\n\nalpha\n");
    writeFileSync(second, "# Second\n\nbeta\n");
    const session = await AppSession.start(home.env, [first, second]);
    sessions.push(session);
    await waitForEditor(session, "beta");
    // Back and Forward belong to the window, not to a text field: leave the editor first.
    await session.keys("Escape");
    await until(async () => !(await editorFocused(session)), "the editor to lose the focus");

    await session.keys("Alt+Left");
    await waitForEditor(session, "alpha");
    await session.keys("Alt+Right");
    await waitForEditor(session, "beta");
    await session.keys("Alt+Left");
    await waitForEditor(session, "alpha");
    // Nothing lies before the first document: it stays.
    await session.keys("Alt+Left");
    await session.keys("Alt+Right");
    await waitForEditor(session, "beta");
  });

  it("leaves the editor with Escape, then cycles through the modes", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-navigation-");
    const note = join(root, "Note.md");
    writeFileSync(note, "# Note\n\ntext\n");
    const session = await AppSession.start(home.env, [note]);
    sessions.push(session);
    await waitForEditor(session, "text");
    await session.execute("document.querySelector(arguments[0]).focus();", EDITOR);
    expect(await activeMode(session)).toBe("Editor");

    await session.keys("Escape");
    await until(async () => !(await editorFocused(session)), "the editor to lose the focus");
    expect(await activeMode(session)).toBe("Editor");
    await session.keys("Escape");
    await until(async () => (await activeMode(session)) === "Planner", "the Planner");
    await session.keys("Escape");
    // The Board button names a board of no Project "Board · " and its name: the workspace board, "All projects".
    await until(async () => (await activeMode(session)) === "Board · All projects" && (await session.find('button[data-file-drop-mode="board"][aria-pressed="true"]')), "the Board");
  });
});
