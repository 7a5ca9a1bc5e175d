// The editor pane with one Project selected, with the real pointer (xdotool,
// under a window manager): with nothing open it offers to create the
// Project's Overview, and its settings can be kept for that Project alone.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { appStatePath, savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("the editor pane with the Project Alpha selected", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-selected-project-");
    // Nothing is open, and Alpha is the one selected Project.
    const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    delete state.data.activeFile;
    state.data.projectLayout.activeProjectIds = ["project-alpha"];
    writeFileSync(appStatePath(lib.home), JSON.stringify(state));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("offers to create the Project's Overview while nothing is open, and opens it", async () => {
    await until(() => session.find(".editor-empty__title").catch(() => null), "the empty editor", 30000);
    await window.clickText(".editor-empty__action", "Create Overview");
    const overview = join(lib.alpha, "Alpha.md");
    await until(() => existsSync(overview), "Alpha.md made in Alpha's folder", 30000);
    await until(async () => (await editorText(session)) !== null, "the Overview open in the editor", 30000);
    await until(() => savedData(lib.home).projectLayout.projects.find((p: { id: string }) => p.id === "project-alpha")?.overviewFile === "Alpha.md", "the Overview remembered", 30000);
  }, 120000);

  it("keeps the editor settings for Alpha alone once chosen there", async () => {
    await window.click(".editor-settings-btn");
    await until(() => session.find(".editor-settings-popover [role='group'][aria-label='Settings for']").catch(() => null), "the Settings for choice", 10000);
    await window.clickText(".editor-settings-choice", "Alpha");
    await until(() => savedData(lib.home).editorProjectSettings?.["project-alpha"] !== undefined, "Alpha's own settings saved", 30000);
    await window.clickText(".editor-settings-toggle", "Raw markdown");
    await until(() => session.find("textarea.raw-markdown-editor, .raw-markdown-editor textarea").catch(() => null), "the raw editor", 30000);
    await until(() => savedData(lib.home).editorProjectSettings["project-alpha"].rawMode === true, "raw Markdown saved for Alpha", 30000);
    expect(savedData(lib.home).rawMarkdownMode).not.toBe(true);
  }, 120000);
});
