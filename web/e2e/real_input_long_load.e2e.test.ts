// Typing with real keys (xdotool, under a window manager) into a document of
// several megabytes while its blocks are still coming in: the keys land where
// the caret stands in the whole document, the file gets them and otherwise
// stays byte for byte, and undo gives back the file as it was, every loaded
// block still there. A new document made while the long one loads takes the
// typing that follows, and the long one is left as it was on disk.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { newFileByKeys, readIfThere, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

// About 5 MiB of blocks of several kinds, each a few lines on screen at most.
const BLOCKS = [
  (i: number) => `## Section ${i}`,
  (i: number) => `Paragraph ${i} of the long plan, with **bold**, *emphasis* and \`code\` enough to fill a line.`,
  (i: number) => `* item ${i}\n\n* another item`,
  (i: number) => `> a quote ${i}`,
];
const LONG = `Start line\n\n${Array.from({ length: 130000 }, (_, i) => BLOCKS[i % BLOCKS.length]!(i)).join("\n\n")}\n\nthe plan ends`;
const STILL_LOADING = "return !document.querySelector('.markdown-visual')?.textContent.includes('the plan ends');";

describe("typing into a long document while it loads", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let plan: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-load-");
    plan = join(lib.alpha, "Plan.md");
    writeFileSync(plan, LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("puts the keys where the caret is, writes nothing else, and undoes them to the file as it was", async () => {
    await until(() => session.execute("return !!document.querySelector('.markdown-visual')?.textContent.includes('Start line');"), "the first screen of Plan", 60000);
    const loadingWhenTyped = await session.execute(STILL_LOADING);
    // The click is the first input the loading document gets; the keys follow it in one run.
    await window.click(".markdown-visual p");
    await window.press("ctrl+Home", "z", "q", "x", "space");
    const typed = `zqx ${LONG}`;
    await until(() => readIfThere(plan) === typed, "the keys at the start of Plan.md and nothing else changed", 60000).catch((error) => {
      const now = readFileSync(plan, "utf8");
      let at = 0;
      while (at < now.length && now[at] === typed[at]) at++;
      throw new Error(`${error.message} (typed while loading: ${loadingWhenTyped}); first difference at ${at}: ${JSON.stringify(now.slice(at, at + 80))} against ${JSON.stringify(typed.slice(at, at + 80))}, ${now.length} against ${typed.length} characters`);
    });
    // Keys typed while the window lays out the rest may make two undo steps
    // (the editor joins only keys that follow each other quickly); none of
    // them may take a loaded block with it.
    for (let presses = 0; presses < 4 && readIfThere(plan) !== LONG; presses++) {
      const before = readIfThere(plan);
      await window.press("ctrl+z");
      await until(() => readIfThere(plan) !== before, "an undo written to Plan.md", 60000);
      const now = readIfThere(plan)!;
      if (!now.endsWith(LONG) || !"zqx ".startsWith(now.slice(0, now.length - LONG.length)))
        throw new Error(`an undo left ${now.length} characters against ${LONG.length}, starting ${JSON.stringify(now.slice(0, 60))}`);
    }
    if (readIfThere(plan) !== LONG) throw new Error("Plan.md is not as it was after four undos");
    if (!loadingWhenTyped) throw new Error("the document was whole before the keys came: nothing typed while it loaded");
  }, 240000);
});

describe("making a new document while a long one loads", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-load-switch-");
    writeFileSync(join(lib.alpha, "Plan.md"), LONG);
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("gives the new document the typing and leaves the long one untouched", async () => {
    await until(() => session.execute("return !!document.querySelector('.markdown-visual')?.textContent.includes('Start line');"), "the first screen of Plan", 60000);
    const loadingWhenLeft = await session.execute(STILL_LOADING);
    const draft = await newFileByKeys(session, window, lib, "Draft");
    await window.type("first words");
    await until(() => readIfThere(draft)?.includes("first words") === true, "the typing in Draft.md", 30000);
    if (readIfThere(join(lib.alpha, "Plan.md")) !== LONG) throw new Error("Plan.md changed though nothing was typed into it");
    if (!loadingWhenLeft) throw new Error("the long document was whole before it was left: nothing left while it loaded");
  }, 240000);
});
