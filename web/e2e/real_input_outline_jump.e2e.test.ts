// A heading picked in the outline with the real pointer comes on screen in
// the editor, with the caret in it: in a short document, in a long one whose
// blocks are loose, in one long enough to hold its blocks in groups (most of
// them not yet drawn, so with a guessed height, when the jump is made) and in
// the raw text, whose long lines wrap.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";
import { RealWindow } from "./real_input";

const VISUAL = ".markdown-visual";
const SCROLLER = ".markdown-editor-scroll";
const EVERY = 50;

// Where the heading and the caret are, and whether the heading lies inside the scroller's visible box.
const LOOK = `const scroller = document.querySelector(arguments[0]);
  const heading = [...document.querySelectorAll(arguments[1] + " h2")].find((h) => h.textContent.replace(/^[^A-Za-z]+/, "") === arguments[2]);
  const box = scroller.getBoundingClientRect();
  const place = heading?.getBoundingClientRect();
  const caret = getSelection()?.anchorNode;
  const caretIn = (caret instanceof Element ? caret : caret?.parentElement)?.closest("h2")?.textContent.replace(/^[^A-Za-z]+/, "") ?? null;
  return { shown: !!place && place.height > 0 && place.top >= box.top && place.bottom <= box.bottom, top: place?.top ?? null, box: [box.top, box.bottom], scrollTop: scroller.scrollTop, caretIn };`;

// The same in the raw text: the text area's own text is clear over its
// coloured copy, which scrolls with it and is what the user sees.
const RAW_TEXT = "textarea.markdown-raw-text";
const RAW_LOOK = `const area = document.querySelector(arguments[0]);
  const heading = [...document.querySelectorAll(".markdown-raw-colors .md-title")].find((h) => h.textContent === "## " + arguments[1]);
  const box = area.getBoundingClientRect();
  const place = heading?.getBoundingClientRect();
  const line = area.value.slice(0, area.selectionStart).split("\\n").pop() + area.value.slice(area.selectionStart).split("\\n")[0];
  return { shown: !!place && place.top >= box.top && place.bottom <= box.bottom, top: place?.top ?? null, box: [box.top, box.bottom], scrollTop: area.scrollTop, caretIn: line.replace(/^[^A-Za-z]+/, "") };`;

describe("a heading picked in the outline", () => {
  let session: AppSession | undefined;
  afterEach(async () => session?.quit());

  /** Opens a document of `count` blocks, a heading every fifty, with the outline shown. */
  async function openWithOutline(count: number, line: (index: number) => string): Promise<RealWindow> {
    const blocks = Array.from({ length: count }, (_, i) => (i % EVERY === 0 ? `## Chapter ${i / EVERY}` : line(i)));
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const path = join(library, "Long.md");
    writeFileSync(path, blocks.join("\n\n"));
    session = await AppSession.start(home.env, [path], { windowManager: true });
    await until(() => session!.find(VISUAL), "the visual editor", 60000);
    const window = await RealWindow.of(session);
    await window.click(".open-outline-btn");
    return window;
  }

  /** Waits until `look` finds the heading shown with the caret in it, and finds it so ten frames later. */
  async function staysShown(look: string, name: string, ...args: unknown[]) {
    let seen: unknown = null;
    await until(
      async () => {
        seen = await session!.execute(look, ...args, name);
        const { shown, caretIn } = seen as { shown: boolean; caretIn: string | null };
        return shown && caretIn === name;
      },
      `${name} on screen with the caret in it`,
      10000,
    ).catch((error) => {
      throw new Error(`${error.message}; last seen ${JSON.stringify(seen)}`);
    });
    // Nothing drawn meanwhile moved it away.
    await session!.executeAsync("const done = arguments[0]; let n = 10; const tick = () => (--n ? requestAnimationFrame(tick) : done()); requestAnimationFrame(tick);");
    expect(await session!.execute(look, ...args, name)).toMatchObject({ shown: true, caretIn: name });
  }

  // The headings picked one after another, by their number: up and down the
  // outline, so the pointer never rests where it clicked the row before.
  it.each([
    ["a short document", 120, [2]],
    ["a long document of loose blocks", 1900, [37, 12]],
    ["a document held in groups", 6000, [119, 3, 61]],
  ])("comes on screen in %s (%d blocks)", async (_, count, picks) => {
    const window = await openWithOutline(count, (i) => `Line ${i} of the document.`);
    for (const pick of picks) {
      const name = `Chapter ${pick}`;
      await window.clickText(".outline-heading", `H2${name}`);
      await staysShown(LOOK, name, SCROLLER, VISUAL);
    }
  }, 180000);

  it("comes on screen in the raw text, whose long paragraphs wrap", async () => {
    const window = await openWithOutline(400, (i) => `Line ${i}: ${"a paragraph long enough to wrap over several lines of the raw text, ".repeat(6)}`);
    await window.click(".editor-settings-btn");
    await window.clickText(".editor-settings-toggle", "Raw markdown");
    await until(() => session!.find(RAW_TEXT), "the raw text", 30000);
    await window.click(".editor-settings-btn");
    for (const pick of [7, 2]) {
      const name = `Chapter ${pick}`;
      await window.clickText(".outline-heading", `H2${name}`);
      await staysShown(RAW_LOOK, name, RAW_TEXT);
    }
  }, 180000);
});
