// What the frame loads only when it is first used, used with the real pointer
// and keyboard right after the window is ready: the Socials composer from the
// right panel's tab, then the Canvas from the toolbar, each working once it is
// in, and the Projects picker from the toolbar. Before any of them is in, what
// the frame draws of them (the toolbar's post status) is drawn whole.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, textOf, until } from "./app_session";
import { appStatePath, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";
import { waitCanvas } from "./canvas_wait";

const WAIT_MS = 30_000;
const SOCIALS = ".side-panel-area--socials";

describe("views loaded on first use, right after start", () => {
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    const lib = seedLibrary("velmar-first-use-");
    // The open document holds a published post, while Socials posting stays off.
    writeFileSync(join(lib.alpha, "Plan.md"), `---\nsocial:\n  status: published\n  targets:\n    - platform: bluesky\n      accountId: me\n  postId: "42"\n---\n# Plan\n\nthe plan\n`);
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data = { ...saved.data, showRightPanel: true, rightPanelTabbed: true, rightPanelTab: "resources" };
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
  }, 180_000);

  afterAll(async () => session?.quit());

  it("shows the open document's post status on the toolbar's Socials button before the composer is loaded", async () => {
    const DOT = ".toolbar .toolbar-socials-btn .socials-status-dot";
    await until(() => session.find(DOT), "the status dot on the Socials button", WAIT_MS);
    const size = await session.execute(`const box = document.querySelector('${DOT}').getBoundingClientRect(); return [box.width, box.height];`);
    expect(size).toEqual([6, 6]);
    expect(await session.execute(`return document.querySelector('.socials-panel') === null;`)).toBe(true);
  }, 60_000);

  it("shows the Socials composer for the open document from the right panel's tab", async () => {
    await window.clickText(".side-panel [role=tab], .side-panel .tab-with-add button", "Socials");
    await until(async () => (await textOf(session, `${SOCIALS} .socials-panel-note`))?.startsWith("Zernio is not connected"), "the composer in the Socials tab", WAIT_MS).catch(async (error) => {
      throw new Error(`${(error as Error).message}; the tab showed: ${await textOf(session, SOCIALS)}`);
    });
  }, 120_000);

  it("opens the Canvas for the open document from the toolbar, where another source document can be ticked", async () => {
    await window.clickText(".toolbar-mode-btn", "Canvas");
    const sources = ".canvas-workspace .canvas-sources-box summary";
    await waitCanvas(session, async () => (await textOf(session, sources)) === "Source documents · 1", "the Canvas's source documents", WAIT_MS);
    await window.click(sources);
    await window.clickText(".canvas-workspace .canvas-sources label", "Idea");
    await waitCanvas(session, async () => (await textOf(session, sources)) === "Source documents · 2", "Idea ticked as a source", WAIT_MS);
  }, 120_000);

  it("opens the Projects picker from the toolbar", async () => {
    await window.clickText(".toolbar-mode-btn", "Editor");
    await window.click(".stats-btn");
    await until(async () => ((await textOf(session, ".projects-picker")) ?? "").includes("Beta"), "the Projects picker listing the Projects", WAIT_MS);
  }, 120_000);
});
