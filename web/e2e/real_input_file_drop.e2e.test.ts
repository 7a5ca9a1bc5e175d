// A file dragged in from another program with the real pointer (xdotool,
// under a window manager) and dropped on the open document's editor: the page
// asks how to add it, links it among the document's Resources with Undo on
// offer, and a second drop of the same file adds nothing and says so.
import { mkdtempSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { startDragSource, type DragSource } from "./drag_source";
import { readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("a file dropped on the open document", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let source: DragSource | undefined;
  let dragged: string;

  const toast = () => session.execute("return [...document.querySelectorAll('.undo-toast:not(.exiting) .undo-toast-message')].map((t) => t.textContent);");
  const toastSaying = (text: string) => until(async () => ((await toast()) as string[]).includes(text), `the toast “${text}”`, 30000);

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-drop-");
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-dropped-")));
    dragged = join(outside, "sketch.png");
    writeFileSync(dragged, "png");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
    source = await startDragSource(dragged);
  }, 120000);
  afterAll(async () => {
    source?.stop();
    await session?.quit();
  });

  it("asks how to add it, links it among the Resources, and a second drop says it is there already", async () => {
    const plan = join(lib.alpha, "Plan.md");
    await window.dragInFrom(source!.window, ".editor-area");
    await until(() => session.find(".resource-drop-dialog").catch(() => null), "the drop dialog", 30000);
    expect(await session.execute("return document.querySelector('.resource-drop-dialog .dialog-title')?.textContent;")).toBe("Add resource");
    await window.clickText(".resource-drop-choice__label", "Connect");
    await toastSaying("Attached 1 resource");
    await until(() => readIfThere(plan)?.includes(dragged) === true, "the file among Plan.md's Resources on disk", 30000);

    await window.dragInFrom(source!.window, ".editor-area");
    await until(() => session.find(".resource-drop-dialog").catch(() => null), "the drop dialog again", 30000);
    await window.clickText(".resource-drop-choice__label", "Connect");
    await toastSaying("Those files are already in Resources.");
    expect(readIfThere(plan)!.split(dragged).length - 1).toBe(1);
  }, 120000);
});
