// The caret after a dialog, with real keys (xdotool, under a window manager):
// Settings opened by its shortcut from the middle of a word and closed with
// Escape gives the keyboard back to the editor at the place it left, so the
// typing that follows goes on there.
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, SETTINGS_DIALOG, until } from "./app_session";
import { editorText } from "./document_editor";
import { readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("the caret after Settings closes", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-caret-dialog-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("comes back where it was, and the typing goes on there", async () => {
    await session.execute("document.querySelector('.ProseMirror').focus();");
    // Into the middle of the last line, away from both of its ends.
    await window.press("ctrl+End", "Left", "Left", "Left", "Left");
    await window.type("X");
    const plan = join(lib.alpha, "Plan.md");
    await until(() => readIfThere(plan)?.includes("the Xplan") === true, "the first key in Plan.md", 30000);
    await window.pressInWindow("ctrl+comma");
    await until(() => session.find(SETTINGS_DIALOG), "Settings", 20000);
    await window.pressInWindow("Escape");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings to close on Escape", 10000);
    await until(() => session.execute("return document.activeElement?.closest('.ProseMirror') != null;"), "the keyboard back in the editor", 10000);
    await window.type("Y");
    await until(() => readIfThere(plan)?.includes("the XYplan") === true, "the typing after Settings at the caret", 30000);
  }, 120000);
});
