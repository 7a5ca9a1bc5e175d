// The window never gets so narrow that the editor disappears: it has a
// smallest size, and below the width the side regions need they give way.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";

const EDITOR_MIN = 400;

describe("a narrow window", () => {
  let session: AppSession;
  beforeAll(async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const path = join(library, "Narrow.md");
    writeFileSync(path, "# Narrow\n\ntext\n");
    session = await AppSession.start(home.env, [path]);
    await until(() => session.find(".markdown-editor"), "the editor");
  }, 90000);
  afterAll(async () => session?.quit());

  const resize = async (width: number, height: number) => {
    await session.command("POST", "/window/rect", { width, height });
    return until(async () => {
      const size = await session.execute("return [window.innerWidth, window.innerHeight];");
      return size[0] <= Math.max(width, 640) + 1 ? size : null;
    }, `the window at ${width}x${height}`);
  };
  const editorWidth = () => session.execute("return document.querySelector('.markdown-editor').getBoundingClientRect().width;");
  // The page lays out again after the window's resize: wait for it to settle.
  const editorAtLeastMin = () =>
    until(async () => (await editorWidth()) >= EDITOR_MIN, `an editor at least ${EDITOR_MIN} px wide`, 30000).catch(async () => {
      throw new Error(`the editor is ${await editorWidth()} px wide`);
    });

  it("cannot be made smaller than its minimum size", async () => {
    const [width, height] = await resize(300, 200);
    expect(width).toBeGreaterThanOrEqual(640);
    expect(height).toBeGreaterThanOrEqual(480);
    await editorAtLeastMin();
  });

  it.each([
    [960, 700, false],
    [960, 700, true],
    [800, 600, true],
  ])("keeps a usable editor at %dx%d (outline open: %s)", async (width, height, outline) => {
    const open = await session.execute("return !!document.querySelector('.editor-outline-column');");
    if (outline !== open) await session.click(outline ? ".open-outline-btn" : ".outline-panel__close");
    await resize(width, height);
    await editorAtLeastMin();
  });
});
