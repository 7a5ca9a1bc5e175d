// The window's regions as they are drawn: the AI chat button in its corner
// from the first paint, and the side regions resized with the real pointer
// (xdotool, under a window manager), each handle keeping its region within
// its limits however far it is dragged, the widths kept in the saved state.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("the side regions' resize handles", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  const saved = (key: string, value: number) => until(() => savedData(lib.home)?.[key] === value, `${key} ${value} saved`, 30000);
  const shownWidth = (selector: string) => session.execute("return Math.round(document.querySelector(arguments[0]).getBoundingClientRect().width);", selector) as Promise<number>;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-panes-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  it("draws the AI chat button round in the bottom-right corner before the chat was ever opened, the regions reaching the window's foot", async () => {
    const drawn = (await session.execute(
      `const b = document.querySelector(".ai-chat-button").getBoundingClientRect();
       const main = document.querySelector(".main-container").getBoundingClientRect();
       return { width: b.width, height: b.height, right: innerWidth - b.right, bottom: innerHeight - b.bottom, mainBottom: innerHeight - main.bottom,
                panel: document.querySelector(".ai-chat-panel") !== null };`,
    )) as Record<string, unknown>;
    expect(drawn).toEqual({ width: 40, height: 40, right: 16, bottom: 16, mainBottom: 0, panel: false });
  });

  it("keeps the sidebar between 200 and 500 pixels wide", async () => {
    expect(await shownWidth("[data-left-sidebar]")).toBe(250);
    await window.pressAndMoveBy(".sidebar-resize-handle", -300, 0);
    await saved("leftSidebarWidth", 200);
    await window.pressAndMoveBy(".sidebar-resize-handle", 600, 0);
    await saved("leftSidebarWidth", 500);
    expect(await shownWidth("[data-left-sidebar]")).toBe(500);
    await window.pressAndMoveBy(".sidebar-resize-handle", -250, 0);
    await saved("leftSidebarWidth", 250);
  });

  it("keeps the right panel at least 280 pixels wide and at most four fifths of the window", async () => {
    const inner = (await session.execute("return window.innerWidth;")) as number;
    await window.pressAndMoveBy(".right-panel-resize-handle", 400, 0);
    await saved("rightPanelWidth", 280);
    expect(await shownWidth(".right-panel")).toBe(280);
    await window.pressAndMoveBy(".right-panel-resize-handle", -inner, 0);
    await saved("rightPanelWidth", Math.floor(inner * 0.8));
    // The editor keeps a readable width beside it; the stored width waits for a wider window.
    const editor = await shownWidth(".editor-area");
    expect(editor).toBeGreaterThanOrEqual(400);
  });
});
