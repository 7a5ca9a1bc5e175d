// Typing undone (and redone) with Ctrl+Z, then another program (a shell)
// rewrites the open file, then the user types again, all with real keys
// (xdotool, under a window manager): the editor shows the other program's
// text and the later typing reaches the file. When the rewrite comes before
// the undo is saved, both versions are kept: the undone text in a conflict
// copy that later typing reaches, the other program's in the file.
import { execFileSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { readIfThere, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

/** Another program rewrites the file in place, as a shell does. */
const rewrite = (path: string, text: string) => execFileSync("sh", ["-c", 'printf "%s" "$2" > "$1"', "sh", path, text], { timeout: 10000 });

describe("an outside change after typing and its undo, with real keys", () => {
  const lib = seedLibrary("velmar-real-undo-outside-");
  const plan = join(lib.alpha, "Plan.md");
  let session: AppSession;
  let window: RealWindow;

  const present = (selector: string): Promise<boolean> => session.execute("return document.querySelector(arguments[0]) !== null;", selector);
  const shows = (text: string, what: string) => until(async () => (await editorText(session))?.includes(text), what, 30000);
  const onDisk = (path: string, check: (text: string) => boolean, what: string) =>
    until(() => check(readIfThere(path) ?? ""), what, 30000).catch(async (error) => {
      throw new Error(`${error.message}; ${path} reads ${JSON.stringify(readIfThere(path))}; the editor shows ${JSON.stringify(await editorText(session))}`);
    });
  /** Presses the chord until `done` holds for the file, at most four times: a pause on a loaded machine can split the typing. */
  const pressUntil = async (chord: "ctrl+z" | "ctrl+shift+z", done: (text: string) => boolean, what: string) => {
    for (let presses = 0; presses < 4 && !done(readIfThere(plan) ?? ""); presses++) {
      const before = readIfThere(plan);
      await window.press(chord);
      if (!(await until(() => readIfThere(plan) !== before, "a change of Plan.md", 10000).then(() => true, () => false))) break;
    }
    await onDisk(plan, done, what);
  };
  const typeAtEnd = async (text: string) => {
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(text);
  };
  const typed = (word: string) => async () => {
    await typeAtEnd(` ${word}`);
    await onDisk(plan, (text) => text.includes(word), `${word} on disk`);
  };
  const undone = (word: string) => () => pressUntil("ctrl+z", (text) => !text.includes(word), `${word} undone on disk`);
  const redone = (word: string) => () => pressUntil("ctrl+shift+z", (text) => text.includes(word), `${word} redone on disk`);

  beforeAll(async () => {
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await shows("the plan", "the open Plan");
  }, 120000);
  afterAll(async () => session?.quit());

  // Each case begins right after the last one's typing was saved, with another program's rewrite of its own.
  it.each<[string, (() => Promise<void>)[], string]>([
    ["typing undone back to the text read", [typed("first"), undone("first")], "after first"],
    ["typing redone after its undo", [typed("second"), undone("second"), redone("second")], "after second"],
    ["two saved typings undone past the last save", [typed("third"), typed("fourth"), undone("fourth"), undone("third")], "after fourth"],
  ])("takes up a rewrite after %s, and saves the typing after it", async (_name, steps, outside) => {
    for (const step of steps) await step();
    rewrite(plan, `# Plan\n\nrewritten ${outside}\n`);
    await shows(`rewritten ${outside}`, "the rewrite in the editor");
    await typeAtEnd(" later");
    await onDisk(plan, (text) => text.includes(`rewritten ${outside}`) && text.includes("later"), "the later typing saved with the rewrite");
    expect(await present(".conflict-dialog")).toBe(false);
  });

  // The rewrite is made as soon as the editor shows the undo, before its save is due; on a loaded machine the
  // save may still land first, and then the rewrite is simply shown. Either way nobody's text is lost.
  it("keeps both texts when the rewrite comes while the undo is still to be saved", async () => {
    await typed("fifth")();
    await window.press("ctrl+z");
    await until(async () => !(await editorText(session))?.includes("fifth"), "the undo in the editor", 10000);
    rewrite(plan, "# Plan\n\nrewritten during the undo\n");
    const outcome = await until(
      async () => ((await present(".conflict-dialog__open")) ? "conflict" : (await editorText(session))?.includes("rewritten during the undo") ? "shown" : null),
      "the conflict dialog with its copy, or the rewrite in the editor",
      30000,
    );
    let typedInto = plan;
    if (outcome === "conflict") {
      const [copy] = readdirSync(lib.alpha).filter((name) => name.startsWith("Plan (Velmar conflict "));
      typedInto = join(lib.alpha, copy!);
      expect(readIfThere(typedInto)).not.toContain("fifth");
      expect(readIfThere(typedInto)).toContain("Plan");
      await window.click(".conflict-dialog__open");
      await until(async () => !(await present(".conflict-dialog")), "the dialog to close", 10000);
    }
    await typeAtEnd(" at last");
    await onDisk(typedInto, (text) => text.includes("at last"), `the later typing in ${typedInto}`);
    expect(readIfThere(plan)).toContain("rewritten during the undo");
  });
});
