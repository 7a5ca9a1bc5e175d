// A document long enough to open with its first screens while the rest is
// appended: whatever the user does first acts on the whole document, and the
// file keeps every byte of it.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";

const VISUAL = ".markdown-visual";
const BLOCKS = Array.from({ length: 1600 }, (_, i) => (i % 50 === 0 ? `## Part ${i / 50}` : `Line ${i} of the long document, with *emphasis*.`));
const ORIGINAL = BLOCKS.join("\n\n");

describe("a document that opens with its first screens", () => {
  let session: AppSession | undefined;
  afterEach(async () => session?.quit());

  // Opens the document and acts as soon as the editor shows it.
  async function openAndAct(...keys: string[]) {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const path = join(library, "Longer.md");
    writeFileSync(path, ORIGINAL);
    session = await AppSession.start(home.env, [path]);
    await until(() => session!.find(VISUAL), "the visual editor", 60000);
    await session.click(VISUAL);
    await session.keys(...keys);
    return () => readFileSync(path, "utf8");
  }

  async function fileBecomes(read: () => string, expected: string, what: string) {
    await until(() => read() === expected, what, 30000).catch((error) => {
      const held = read();
      throw new Error(`${error.message}; the file holds ${held.length} bytes ending ${JSON.stringify(held.slice(-80))}`);
    });
  }

  it("types at the very end of the whole document", async () => {
    const read = await openAndAct("Control+End", " and more");
    await fileBecomes(read, `${ORIGINAL} and more`, "the typing at the end");
    expect(await session!.execute("return document.querySelector(arguments[0]).childElementCount;", VISUAL)).toBe(BLOCKS.length);
  }, 120000);

  it("replaces the whole document after select-all", async () => {
    const read = await openAndAct("Control+a", "Backspace", "gone");
    await fileBecomes(read, "gone", "the document replaced");
  }, 120000);
});
