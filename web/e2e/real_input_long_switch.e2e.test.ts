// Leaving a long document with real keys (xdotool, under a window manager):
// the words typed just before the new-file shortcut are saved in the long
// document, the new one takes the typing that follows, and the long
// document's editor, still being taken apart in the page, is out of reach.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { readIfThere, seedLibrary, findNow, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

// Long enough that its editor is taken apart where it stands once it is let go.
const LONG = `# Plan\n\n${Array.from({ length: 4000 }, (_, i) => `Paragraph ${i} of the long plan, with words enough to fill a line.`).join("\n\n")}\n\nthe plan ends\n`;

describe("leaving a long document for a new one", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-switch-");
    writeFileSync(join(lib.alpha, "Plan.md"), LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan ends"), "the whole long Plan", 60000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps the last keys typed before the switch and lets nothing reach the editor let go", async () => {
    await session.execute("document.querySelector('.ProseMirror').focus();");
    // The last words and the shortcut in one run of keys, as fast as a user types them.
    await window.press("ctrl+End", "space", "z", "q", "x", "ctrl+n");
    await until(() => findNow(session, "input[aria-label='New file name']"), "the name field", 10000);
    await window.type("Draft");
    await window.press("Return");
    const made = () => [lib.notes, lib.alpha, lib.dir].map((folder) => join(folder, "Draft.md")).find((path) => existsSync(path));
    await until(() => made() !== undefined, "Draft.md made", 30000);
    await until(() => readIfThere(join(lib.alpha, "Plan.md"))?.includes("the plan ends zqx") === true, "the last keys in Plan.md", 30000);
    await until(
      () => session.execute("return document.activeElement?.closest('.ProseMirror, textarea.raw-markdown-editor') != null;"),
      "the cursor in the new document's editor",
      10000,
    );
    // Any editor still in the page besides the shown one is skipped by Tab and hidden from screen readers.
    const reachable = await session.execute(
      "return [...document.querySelectorAll('.ProseMirror')].filter((e) => e.tabIndex >= 0 || e.getAttribute('aria-hidden') !== 'true').length;",
    );
    if (reachable !== 1) throw new Error(`${reachable} editors within reach, expected the shown one alone`);
    await window.type("first words");
    await until(() => readIfThere(made()!)?.includes("first words") === true, "the typing in Draft.md", 30000);
    if (readIfThere(join(lib.alpha, "Plan.md"))!.includes("first words")) throw new Error("the new document's typing reached Plan.md");
  }, 120000);
});
