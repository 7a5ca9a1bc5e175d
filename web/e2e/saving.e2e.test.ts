// What happens to typed text when a save cannot go where it was meant to:
// a file changed outside, a file the user may not write, and quitting while
// saves fail. Typed text always ends on disk or in front of the user.
import { chmodSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, seedGrantedWorkspace, until, type AppHome } from "./app_session";
import { EDITOR, insertInEditor, openInRunningApp, recordToasts, typeInEditor, waitForToastSeen } from "./document_editor";

const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector);

// Ctrl+Q held on the window, as the X server delivers it (the menu's quit
// accelerator wants a hold, which arrives as a run of presses).
function holdQuitKeys(): void {
  const window = spawnSync("xdotool", ["search", "--name", "^Velmar$"], { encoding: "utf8" }).stdout.trim().split("\n")[0];
  spawnSync("xdotool", ["windowfocus", "--sync", window]);
  expect(spawnSync("xdotool", ["key", "--clearmodifiers", "--delay", "120", "--repeat", "12", "ctrl+q"]).status).toBe(0);
}

const waitForText = (session: AppSession, selector: string, text: string) =>
  until(async () => (await textOf(session, selector))?.includes(text), `${selector} to show ${JSON.stringify(text)}`, 20000, 50);

describe("typed text is never lost", () => {
  const sessions: AppSession[] = [];
  // Apps that refuse to quit on purpose, killed after the session ends.
  const keptOpen = new Set<AppSession>();
  const start = async (home: AppHome, args: string[], { refusesToQuit = false } = {}) => {
    const session = await AppSession.start(home.env, args);
    sessions.push(session);
    if (refusesToQuit) keptOpen.add(session);
    await until(() => textOf(session, EDITOR), "the editor");
    return session;
  };
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit({ keptOpen: keptOpen.delete(session) });
  });

  // A clean document changed outside is reloaded now that open files are
  // watched, so only a deletion still meets the user's typing at save time;
  // typing that meets a change is covered by the external-changes file.
  it.each([["deleted", (path: string) => rmSync(path)]])(
    "goes on saving into the conflict copy after the file was %s outside", async (how, outside) => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-saving-");
    const path = join(root, "Shared.md");
    writeFileSync(path, "# Shared\n\nmine\n");
    const session = await start(home, [path]);
    await waitForText(session, EDITOR, "mine");
    // Every toast is recorded: the notice of the removal can replace this one soon after.
    await recordToasts(session);
    // The edit is in, unsaved, before the deletion: a clean document deleted
    // outside is closed, and keys that arrive after the watcher saw the
    // deletion would find no editor.
    await insertInEditor(session, "edit ");
    outside(path);
    const left = existsSync(path) ? readFileSync(path, "utf8") : null;
    await waitForToastSeen(session, "Velmar preserved your edits in Shared (Velmar conflict ");
    const copy = join(root, readdirSync(root).find((name) => name.startsWith("Shared (Velmar conflict "))!);
    await waitForText(session, ".conflict-copy-notice", "not Shared.md");

    // Typing after the conflict reaches the disk, in the copy.
    await typeInEditor(session, " later");
    await until(() => readFileSync(copy, "utf8").includes("later"), "the later typing in the conflict copy");
    // The driver types where the caret is (the start of the document here): the order of the two
    // edits and the kept text are what count.
    const saved = readFileSync(copy, "utf8");
    expect(saved).toMatch(/ edit[\s\S]* later/);
    expect(saved).toContain("mine");
    expect(existsSync(path) ? readFileSync(path, "utf8") : null, how).toBe(left);
    expect(readdirSync(root).filter((name) => name.includes("Velmar conflict"))).toHaveLength(1);
  }, 240_000);

  it("refuses to replace a read-only file, lets the user leave it with the text kept, and will not quit while it is not on disk", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-saving-");
    const path = join(root, "Plan.md");
    writeFileSync(path, "# Plan\n\nkeep\n");
    chmodSync(path, 0o444);
    const other = join(root, "Other.md");
    writeFileSync(other, "# Other\n\nelsewhere\n");
    const session = await start(home, [path], { refusesToQuit: true });
    await waitForText(session, EDITOR, "keep");
    await recordToasts(session);
    await typeInEditor(session, " unsaved");
    await waitForText(session, ".error-toast", "Couldn't save Plan.md because the file is read-only.");
    const untouched = () => {
      expect(readFileSync(path, "utf8")).toBe("# Plan\n\nkeep\n");
      expect(statSync(path).mode & 0o777).toBe(0o444);
    };
    untouched();

    // Another document opens; back on the read-only one, the typed text is still there.
    openInRunningApp(home, other);
    await waitForText(session, EDITOR, "elsewhere");
    openInRunningApp(home, path);
    await waitForText(session, EDITOR, "unsaved");
    const toasts: string[] = await session.execute("return window.__toasts;");
    expect(toasts.filter((toast) => toast.includes("couldn't safely switch"))).toEqual([]);
    untouched();

    holdQuitKeys();
    const listed = await until(() => textOf(session, ".close-failure-dialog"), "the close-failure dialog");
    expect(listed).toContain("Plan.md");
    for (const label of ["Retry", "Save Recovery Copies", "Quit Without Saving"]) expect(listed).toContain(label);
    // The close tried the save again before it listed the file: a replace by
    // either attempt, or by a retry between them, shows here.
    untouched();
    expect(await session.execute("return 1;")).toBe(1);
  }, 240_000);

  it("will not quit while a folder that refuses every change holds unsaved text", async () => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-saving-");
    const folder = join(root, "Frozen");
    mkdirSync(folder);
    const path = join(folder, "Plan.md");
    writeFileSync(path, "# Plan\n\nkeep\n");
    // Immutable: nothing may be created, renamed or removed in it, root included.
    expect(spawnSync("chattr", ["+i", folder]).status).toBe(0);
    try {
      const session = await start(home, [path], { refusesToQuit: true });
      await waitForText(session, EDITOR, "keep");
      await typeInEditor(session, " unsaved");
      await waitForText(session, ".error-toast", "Couldn't save Plan.md. Check disk access and try again.");
      holdQuitKeys();
      const listed = await until(() => textOf(session, ".close-failure-dialog"), "the close-failure dialog");
      expect(listed).toContain("Plan.md");
      expect(readFileSync(path, "utf8")).toBe("# Plan\n\nkeep\n");
    } finally {
      spawnSync("chattr", ["-i", folder]);
    }
  }, 240_000);
});
