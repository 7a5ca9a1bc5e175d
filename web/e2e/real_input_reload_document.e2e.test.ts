// The page's reload, as after an Import or Organize, with real keys and
// clicks (xdotool, under a window manager): the document shown before it is
// shown again as soon as the new page is up, from the saved state the page
// read while its code loaded, and takes the keys typed the moment it shows;
// what was typed before the reload and after it are both on disk, and the
// new page saves its state over what it read.
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText, openInRunningApp } from "./document_editor";
import { readIfThere, reloadPage, savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("a document shown across the page's reload", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  const plan = () => join(lib.alpha, "Plan.md");

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-reload-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "Plan shown", 60000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("is shown again at once and takes the keys typed as it shows", async () => {
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(" before");
    await until(() => readIfThere(plan())?.includes("the plan before") === true, "the keys before the reload in Plan.md", 30000);

    await reloadPage(session);
    await until(async () => (await editorText(session))?.includes("the plan before"), "Plan shown again after the reload", 30000);
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(" after");
    await until(() => readIfThere(plan())?.includes("the plan before after") === true, "the keys after the reload in Plan.md", 30000);
    expect(await session.execute("return !!document.querySelector('.app[aria-busy]');")).toBe(false);
    expect(savedData(lib.home).activeFile).toBe(plan());
    // The new page saves its state over the one it read at its start.
    const idea = join(lib.notes, "Idea.md");
    openInRunningApp(lib.home, idea);
    await until(async () => (await editorText(session))?.includes("an idea"), "Idea shown", 30000);
    await until(() => savedData(lib.home).activeFile === idea, "Idea saved as the shown document", 30000);
  }, 120000);
});
