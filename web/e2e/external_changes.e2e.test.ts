// Other programs change, move and delete open documents while Velmar runs:
// clean documents follow the disk, edited ones are preserved before anything
// else, and the app's own saves are never taken for outside changes.
import { appendFileSync, existsSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, seedGrantedWorkspace, sleep, until } from "./app_session";

const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";
const REMOVED = "A file was removed outside Velmar while it still has unsaved changes. It remains open so you can save a recovery copy.";

const textOf = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, selector);

const waitForText = (session: AppSession, selector: string, text: string, ms = 20000) =>
  until(async () => (await textOf(session, selector))?.includes(text), `${selector} to show ${JSON.stringify(text)}`, ms, 20);

async function typeInEditor(session: AppSession, text: string): Promise<void> {
  const found = await session.command("POST", "/element", { using: "css selector", value: EDITOR });
  const id = Object.values(found as Record<string, string>)[0];
  await session.command("POST", `/element/${id}/value`, { text });
}

// The app's watcher threads (named after their watch): outside changes made
// before the first one stands are not what these tests are about.
const watcherThreads = (home: string) =>
  appProcessIds(home).flatMap((pid) =>
    readdirSync(`/proc/${pid}/task`).filter((task) => {
      try {
        return readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").startsWith("velmar-watch-");
      } catch {
        return false;
      }
    }),
  );

const conflictCopies = (root: string, stem: string) => readdirSync(root).filter((name) => name.startsWith(`${stem} (Velmar conflict `));

describe("outside changes to open documents", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  const open = async (text: string, name = "Plan.md") => {
    const home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-external-");
    const path = join(root, name);
    writeFileSync(path, text);
    const session = await AppSession.start(home.env, [path]);
    sessions.push(session);
    await until(() => textOf(session, EDITOR), "the editor");
    await until(() => watcherThreads(home.home).length > 0, "the app to watch the document");
    // The watched set settles once the document is open.
    await sleep(1000);
    return { root, path, session };
  };

  it("shows another program's addition to a clean document within two seconds, with no dialog", async () => {
    const { path, session } = await open("# Plan\n\nmine\n");
    await waitForText(session, EDITOR, "mine");
    appendFileSync(path, "\nappended outside\n");
    await waitForText(session, EDITOR, "appended outside", 2000);
    expect(await session.find(".conflict-dialog")).toBeNull();
  });

  it("keeps typed text through an outside change, in a conflict copy that later typing reaches, and lets the user keep it", async () => {
    const { root, path, session } = await open("# Plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    await typeInEditor(session, "mine ");
    appendFileSync(path, "\ntheirs\n");
    await waitForText(session, ".conflict-dialog", "Both versions are safe.");
    const shown = (await textOf(session, ".conflict-dialog"))!;
    expect(shown).toContain("Plan.md changed outside Velmar");
    for (const label of ["Reload External", "Keep Velmar Version", "Open Conflict Copy"]) expect(shown).toContain(label);
    expect(await textOf(session, EDITOR)).toContain("mine");
    const [copy] = conflictCopies(root, "Plan");
    expect(readFileSync(join(root, copy!), "utf8")).toContain("mine");
    expect(readFileSync(path, "utf8")).toBe("# Plan\n\nbase\n\ntheirs\n");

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
    const { root, path, session } = await open("# Plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    await typeInEditor(session, "mine ");
    appendFileSync(path, "\ntheirs\n");
    await waitForText(session, ".conflict-dialog", "Both versions are safe.");
    await session.click(".conflict-dialog__reload");
    await waitForText(session, EDITOR, "theirs");
    expect(await textOf(session, EDITOR)).not.toContain("mine");
    const [copy] = conflictCopies(root, "Plan");
    expect(readFileSync(join(root, copy!), "utf8")).toContain("mine");
    expect(readFileSync(path, "utf8")).toBe("# Plan\n\nbase\n\ntheirs\n");
  });

  it("keeps a document moved outside open at its new path, and saves there", async () => {
    const { root, path, session } = await open("# Plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    const moved = join(root, "Moved.md");
    renameSync(path, moved);
    // Give the watcher a pass to report the rename before typing.
    await sleep(1500);
    await typeInEditor(session, "after the move ");
    await until(() => existsSync(moved) && readFileSync(moved, "utf8").includes("after the move"), "the typing saved at the new path");
    expect(existsSync(path)).toBe(false);
    expect(conflictCopies(root, "Plan")).toEqual([]);
    expect(conflictCopies(root, "Moved")).toEqual([]);
  });

  it("says so when an open document with unsaved changes is deleted, and keeps the text", async () => {
    const { root, path, session } = await open("# Plan\n\nbase\n");
    await waitForText(session, EDITOR, "base");
    // Every toast is recorded: the save that follows replaces this one soon after.
    await session.execute(`window.__toasts = [];
      new MutationObserver(() => document.querySelectorAll(".error-toast").forEach((t) => window.__toasts.push(t.textContent)))
        .observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await typeInEditor(session, "unsaved ");
    rmSync(path);
    await until(async () => ((await session.execute("return window.__toasts;")) as string[]).some((t) => t.includes(REMOVED)), "the removal notice", 30000);
    expect(await textOf(session, EDITOR)).toContain("unsaved");
    // The save that follows cannot reach the file: the text goes to a copy.
    await until(() => conflictCopies(root, "Plan").length === 1, "the conflict copy");
    expect(readFileSync(join(root, conflictCopies(root, "Plan")[0]!), "utf8")).toContain("unsaved");
  });

  it("never reloads from its own saves while the user types for a while", async () => {
    const { root, path, session } = await open("# Plan\n\nstart\n");
    await waitForText(session, EDITOR, "start");
    const words = ["one", "two", "three", "four", "five", "six"];
    // Pauses longer than the autosave delay, so saves (and their watch reports) happen while typing goes on.
    for (const word of words) {
      await typeInEditor(session, `${word} `);
      await sleep(900);
    }
    const typed = words.map((word) => `${word} `).join("");
    await until(() => readFileSync(path, "utf8").includes(typed), "every word saved in order");
    await sleep(1500);
    expect(await textOf(session, EDITOR)).toContain(typed);
    expect(readFileSync(path, "utf8")).toContain(typed);
    expect(conflictCopies(root, "Plan")).toEqual([]);
    expect(await session.find(".conflict-dialog")).toBeNull();
  });
});
