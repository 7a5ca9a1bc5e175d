// Other programs change, move and delete open documents while Velmar runs:
// clean documents follow the disk, edited ones are preserved before anything
// else, and the app's own saves are never taken for outside changes. One
// window serves every case; each case hands it a document of its own, in a
// folder of its own, by a second launch.
import { appendFileSync, existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, sleep, until, type AppHome } from "./app_session";
import { EDITOR, insertInEditor, openInRunningApp, recordToasts, recordWatches, typeInEditor, waitForToastSeen, waitUntilWatched } from "./document_editor";

const REMOVED = "A file was removed outside Velmar while it still has unsaved changes. It remains open so you can save a recovery copy.";

const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, selector);

const waitForText = (session: AppSession, selector: string, text: string, ms = 20000) =>
  until(async () => (await textOf(session, selector))?.includes(text), `${selector} to show ${JSON.stringify(text)}`, ms, 20);

const conflictCopies = (root: string, stem: string) => readdirSync(root).filter((name) => name.startsWith(`${stem} (Velmar conflict `));

describe("outside changes to open documents", () => {
  let home: AppHome;
  let workspace: string;
  let session: AppSession;
  let cases = 0;

  beforeAll(async () => {
    home = makeAppHome();
    workspace = seedGrantedWorkspace(home, "velmar-external-");
    // With the library folder in place, the library and every open document
    // share one watch, as they do for a user; a missing path would split them
    // into watches of their own, which run out after a few documents. The
    // deletion therefore comes last.
    mkdirSync(join(home.home, "Documents", "Velmar"), { recursive: true });
    session = await AppSession.start(home.env);
    await recordWatches(session);
  }, 180_000);
  afterAll(async () => session?.quit());

  // The document's first line names its case, so the editor is known to show
  // it rather than the case before's; outside changes are made only once the
  // core watches it.
  const open = async (text: string, name = "Plan.md") => {
    const root = join(workspace, `case-${++cases}`);
    mkdirSync(root);
    const path = join(root, name);
    writeFileSync(path, text);
    openInRunningApp(home, path);
    await waitForText(session, EDITOR, text.split("\n")[0]!.replace(/^# /, ""), 30000);
    await waitUntilWatched(session, path);
    return { root, path, session };
  };

  it("shows another program's addition to a clean document within two seconds, with no dialog", async () => {
    const { path, session } = await open("# Clean plan\n\nmine\n");
    await waitForText(session, EDITOR, "mine");
    appendFileSync(path, "\nappended outside\n");
    await waitForText(session, EDITOR, "appended outside", 2000);
    expect(await session.find(".conflict-dialog")).toBeNull();
  });

  it("keeps typed text through an outside change, in a conflict copy that later typing reaches, and lets the user keep it", async () => {
    const { root, path, session } = await open("# Kept plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    await insertInEditor(session, "mine ");
    appendFileSync(path, "\ntheirs\n");
    await waitForText(session, ".conflict-dialog", "Both versions are safe.");
    const shown = (await textOf(session, ".conflict-dialog"))!;
    expect(shown).toContain("Plan.md changed outside Velmar");
    for (const label of ["Reload External", "Keep Velmar Version", "Open Conflict Copy"]) expect(shown).toContain(label);
    expect(await textOf(session, EDITOR)).toContain("mine");
    const [copy] = conflictCopies(root, "Plan");
    expect(readFileSync(join(root, copy!), "utf8")).toContain("mine");
    expect(readFileSync(path, "utf8")).toBe("# Kept plan\n\nbase\n\ntheirs\n");

    // Typing after the copy was written is saved too, in the copy.
    await typeInEditor(session, "later ");
    await until(() => readFileSync(join(root, copy!), "utf8").includes("later"), "the later typing in the conflict copy");

    await session.click(".conflict-dialog__keep");
    await until(() => readFileSync(path, "utf8").includes("later"), "the kept version in the original");
    const kept = readFileSync(path, "utf8");
    expect(kept).toContain("mine");
    expect(kept).not.toContain("theirs");
    await until(async () => (await session.find(".conflict-dialog")) === null, "the dialog to close");
    expect(conflictCopies(root, "Plan")).toHaveLength(1);
  });

  it("reloads the other program's version on request, leaving the user's in the copy", async () => {
    const { root, path, session } = await open("# Reloaded plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    await insertInEditor(session, "mine ");
    appendFileSync(path, "\ntheirs\n");
    await waitForText(session, ".conflict-dialog", "Both versions are safe.");
    await session.click(".conflict-dialog__reload");
    await waitForText(session, EDITOR, "theirs");
    expect(await textOf(session, EDITOR)).not.toContain("mine");
    const [copy] = conflictCopies(root, "Plan");
    expect(readFileSync(join(root, copy!), "utf8")).toContain("mine");
    expect(readFileSync(path, "utf8")).toBe("# Reloaded plan\n\nbase\n\ntheirs\n");
  });

  it("keeps a document moved outside open at its new path, and saves there", async () => {
    const { root, path, session } = await open("# Moved plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    const moved = join(root, "Moved.md");
    renameSync(path, moved);
    // The page follows the rename before the typing: it watches the new path.
    await waitUntilWatched(session, moved);
    await typeInEditor(session, "after the move ");
    await until(() => existsSync(moved) && readFileSync(moved, "utf8").includes("after the move"), "the typing saved at the new path");
    expect(existsSync(path)).toBe(false);
    expect(conflictCopies(root, "Plan")).toEqual([]);
    expect(conflictCopies(root, "Moved")).toEqual([]);
  });

  it("never reloads from its own saves while the user types for a while", async () => {
    const { root, path, session } = await open("# Typed plan\n\nstart\n");
    await waitForText(session, EDITOR, "start");
    const words = ["one", "two", "three", "four", "five", "six"];
    // Each word is saved before the next is typed, so saves (and their watch reports) happen while typing goes on.
    let typed = "";
    for (const word of words) {
      await typeInEditor(session, `${word} `);
      typed += `${word} `;
      await until(() => readFileSync(path, "utf8").includes(typed), `the words up to ${word} saved in order`);
    }
    await sleep(1500);
    expect(await textOf(session, EDITOR)).toContain(typed);
    expect(readFileSync(path, "utf8")).toContain(typed);
    expect(conflictCopies(root, "Plan")).toEqual([]);
    expect(await session.find(".conflict-dialog")).toBeNull();
  });

  it("says so when an open document with unsaved changes is deleted, and keeps the text", async () => {
    const { root, path, session } = await open("# Deleted plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    // Every toast is recorded: the save that follows replaces this one soon after.
    await recordToasts(session);
    await insertInEditor(session, "unsaved ");
    rmSync(path);
    await waitForToastSeen(session, REMOVED);
    expect(await textOf(session, EDITOR)).toContain("unsaved");
    // The save that follows cannot reach the file: the text goes to a copy.
    await until(() => conflictCopies(root, "Plan").length === 1, "the conflict copy");
    expect(readFileSync(join(root, conflictCopies(root, "Plan")[0]!), "utf8")).toContain("unsaved");
  });
});
