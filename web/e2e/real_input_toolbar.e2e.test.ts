// The toolbar with the real pointer (xdotool, under a window manager): its
// empty part moves and maximises the window, and its mode buttons are
// reordered by dragging, the order kept in the saved state.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("the toolbar", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  const modeOrder = () =>
    session.execute("return [...document.querySelectorAll('.toolbar-mode-toggle .toolbar-mode-btn')].map((b) => b.textContent);") as Promise<string[]>;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-toolbar-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("moves the window when its empty part is dragged", async () => {
    const before = await window.geometry();
    // Up and to the left: the window manager holds a window that reaches past the screen's edge back at it.
    await window.pressAndMoveBy(".toolbar-spacer", -120, -60);
    // The window manager follows the pointer a moment later. What xdotool reports counts the
    // manager's frame in ways of its own, so the way is matched to within a few pixels.
    const near = (a: number, b: number) => Math.abs(a - b) <= 8;
    const moved = await until(async () => {
      const now = await window.geometry();
      return near(now.x - before.x, -120) && near(now.y - before.y, -60) ? now : null;
    }, "the window moved by the pointer's way", 10000).catch(async (error) => {
      throw new Error(`${error.message}: it went from ${JSON.stringify(before)} to ${JSON.stringify(await window.geometry())}`);
    });
    expect([moved.width, moved.height]).toEqual([before.width, before.height]);
  });

  it("maximises the window on a double click on its empty part, and restores it on the next", async () => {
    const before = await window.geometry();
    const screen = (await session.execute("return [screen.width, screen.height];")) as [number, number];
    await window.doubleClick(".toolbar-spacer");
    await until(async () => (await window.geometry()).width === screen[0], "the window maximised to the screen's width", 10000);
    await window.doubleClick(".toolbar-spacer");
    await until(async () => (await window.geometry()).width === before.width, "the window back at its size", 10000);
  });

  it("puts the Planner button first when it is dragged onto the Editor button, and saves the order", async () => {
    expect((await modeOrder()).slice(0, 2)).toEqual(["Editor", "Planner"]);
    await window.drag('.toolbar-mode-btn[data-file-drop-mode="planner"]', '.toolbar-mode-btn[data-file-drop-mode="editor"]');
    await until(async () => (await modeOrder())[0] === "Planner", "the Planner button first", 10000);
    expect((await modeOrder()).slice(0, 2)).toEqual(["Planner", "Editor"]);
    await until(() => savedData(lib.home).areaOrder?.slice(0, 2).join() === "planner,editor", "the order saved", 30000);
    // The release ends the drag; it switches no mode.
    expect(await session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent;")).toBe("Editor");
  });
});
