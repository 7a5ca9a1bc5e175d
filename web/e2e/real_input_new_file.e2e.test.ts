// The new-file shortcut with real keys (xdotool, under a window manager):
// Ctrl+N names a document in the sidebar, Return makes it, and the typing that
// follows lands in the new document's editor without a click.
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { newFileByKeys, readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("a document made with the new-file shortcut", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-new-file-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("takes the typing that follows its name, at the end of its editor", async () => {
    const draft = await newFileByKeys(session, window, lib, "Draft");
    await window.type("first words");
    await until(() => readIfThere(draft)?.includes("first words") === true, "the typing in Draft.md", 30000);
  }, 120000);
});
