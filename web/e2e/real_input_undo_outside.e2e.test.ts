// Typing undone with Ctrl+Z, then another program (a shell) rewrites the open
// file, then the user types again, all with real keys (xdotool, under a window
// manager): the editor shows the other program's text and the later typing
// reaches the file, with nobody's text lost.
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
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

  const shows = (text: string, what: string) => until(async () => (await editorText(session))?.includes(text), what, 30000);
  const onDisk = (check: (text: string) => boolean, what: string) =>
    until(() => check(readIfThere(plan) ?? ""), what, 30000).catch(async (error) => {
      throw new Error(`${error.message}; Plan.md reads ${JSON.stringify(readIfThere(plan))}; the editor shows ${JSON.stringify(await editorText(session))}`);
    });
  /** Presses Ctrl+Z until the file no longer holds `typed`, at most four times: a pause on a loaded machine can split the typing. */
  const undoUntil = async (typed: string, what: string) => {
    const undone = () => !(readIfThere(plan) ?? "").includes(typed);
    for (let presses = 0; presses < 4 && !undone(); presses++) {
      const before = readIfThere(plan);
      await window.press("ctrl+z");
      if (!(await until(() => readIfThere(plan) !== before, "a change of Plan.md", 10000).then(() => true, () => false))) break;
    }
    await onDisk(undone, what);
  };
  const typeAtEnd = async (text: string) => {
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(text);
  };

  beforeAll(async () => {
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await shows("the plan", "the open Plan");
  }, 120000);
  afterAll(async () => session?.quit());

  it("takes up a rewrite after typing undone back to the saved text, and saves the typing after it", async () => {
    await typeAtEnd(" first");
    await onDisk((text) => text.includes("first"), "the typing on disk");
    await undoUntil("first", "the typing undone on disk");
    rewrite(plan, "# Plan\n\nrewritten outside\n");
    await shows("rewritten outside", "the rewrite in the editor");
    await typeAtEnd(" later");
    await onDisk((text) => text.includes("rewritten outside") && text.includes("later"), "the later typing saved with the rewrite");
  });
});
