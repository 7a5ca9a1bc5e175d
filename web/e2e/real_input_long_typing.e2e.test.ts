// Typing in a long document with real keys (xdotool, under a window manager),
// among characters of two, three and four bytes, where saves send only the
// changed stretch: the file on disk is at every step exactly the text on
// screen, through a deletion of an emoji and a change made by another program.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";
import { RECENT_WRITE_MS } from "../src/platform/native";

// Far past the length from which saves send only what changed, with UTF-8
// and UTF-16 offsets apart everywhere after the first line.
const line = (i: number) => `Paragraph ${i} of the café plan — 5 € each, done 😀.`;
const LONG = `# Plan\n\n${Array.from({ length: 3000 }, (_, i) => line(i)).join("\n\n")}\n\nthe plan ends\n`;

describe("typing in a long document", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let plan: string;

  const saved = (want: string, what: string) =>
    until(() => readIfThere(plan) === want, what, 30000).catch((error) => {
      const got = readIfThere(plan) ?? "";
      let at = 0;
      while (at < got.length && got[at] === want[at]) at++;
      throw new Error(`${String(error)}; first difference at ${at}: ${JSON.stringify(got.slice(at - 20, at + 40))} (want ${JSON.stringify(want.slice(at - 20, at + 40))})`);
    });

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-typing-");
    plan = join(lib.alpha, "Plan.md");
    writeFileSync(plan, LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan ends"), "the whole long Plan", 60000);
    await session.execute("document.querySelector('.ProseMirror').focus();");
  }, 120000);
  afterAll(async () => session?.quit());

  it("saves letters typed at the end and in a line full of wide characters exactly", async () => {
    await window.press("ctrl+End");
    await window.type(" zqx");
    // The Markdown writer ends the text at its last block, without a line end.
    let want = LONG.replace("the plan ends\n", "the plan ends zqx");
    await saved(want, "the letters typed at the end");
    // One line up is the last paragraph's last line (it may wrap); its end is after its emoji and full stop.
    await window.press("Up", "End", "BackSpace", "BackSpace");
    await window.type("ok");
    want = want.replace(`${line(2999)}`, line(2999).replace("😀.", "ok"));
    await saved(want, "the emoji and full stop deleted and the letters typed in their place");
  }, 120000);

  it("goes on from a change another program made, with the whole text as the file holds it", async () => {
    // A change that comes within moments of the page's own save is taken for
    // that save; the other program writes once that window has passed.
    await new Promise((resolve) => setTimeout(resolve, RECENT_WRITE_MS + 500));
    const outside = `Added by another program ✓\n\n${readIfThere(plan)!}`;
    writeFileSync(plan, outside);
    await until(async () => (await editorText(session))?.includes("Added by another program"), "the outside change in the editor", 30000);
    await session.execute("document.querySelector('.ProseMirror').focus();");
    await window.press("ctrl+End");
    await window.type(" w");
    await saved(`${outside} w`, "the letters typed after the outside change");
  }, 120000);
});
