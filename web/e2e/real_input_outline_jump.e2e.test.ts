// A heading picked in the outline with the real pointer comes on screen in
// the editor, in a short document, in a long one whose blocks are loose and
// in one long enough to hold its blocks in groups (most of them not yet
// drawn, so with a guessed height, when the jump is made).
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

describe("a heading picked in the outline", () => {
  let session: AppSession | undefined;
  afterEach(async () => session?.quit());

  // The headings picked one after another, by their number: up and down the
  // outline, so the pointer never rests where it clicked the row before.
  it.each([
    ["a short document", 120, [2]],
    ["a long document of loose blocks", 1900, [37, 12]],
    ["a document held in groups", 6000, [119, 3, 61]],
  ])("comes on screen in %s (%d blocks)", async (_, count, picks) => {
    const blocks = Array.from({ length: count }, (_, i) => (i % EVERY === 0 ? `## Part ${i / EVERY}` : `Line ${i} of the document.`));
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const path = join(library, "Long.md");
    writeFileSync(path, blocks.join("\n\n"));
    session = await AppSession.start(home.env, [path], { windowManager: true });
    await until(() => session!.find(VISUAL), "the visual editor", 60000);
    const window = await RealWindow.of(session);
    await window.click(".open-outline-btn");
    for (const pick of picks) {
      const name = `Part ${pick}`;
      await window.clickText(".outline-heading", `H2${name}`);
      let seen: unknown = null;
      await until(
        async () => {
          seen = await session!.execute(LOOK, SCROLLER, VISUAL, name);
          const { shown, caretIn } = seen as { shown: boolean; caretIn: string | null };
          return shown && caretIn === name;
        },
        `${name} on screen with the caret in it`,
        10000,
      ).catch((error) => {
        throw new Error(`${error.message}; last seen ${JSON.stringify(seen)}`);
      });
      // Still there ten frames later: nothing drawn meanwhile moved it away.
      await session.executeAsync("const done = arguments[0]; let n = 10; const tick = () => (--n ? requestAnimationFrame(tick) : done()); requestAnimationFrame(tick);");
      expect(await session.execute(LOOK, SCROLLER, VISUAL, name)).toMatchObject({ shown: true, caretIn: name });
    }
  }, 180000);
});
