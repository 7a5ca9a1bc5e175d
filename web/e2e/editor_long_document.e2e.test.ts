// A document long enough to open with its first screens while the rest is
// appended: whatever the user does first acts on the whole document, and the
// file keeps every byte of it.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";
import { addDraftsFolder, findNow, folderRow, seedLibrary } from "./layout_library";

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

describe("a document long enough to hold its blocks in groups", () => {
  let session: AppSession | undefined;
  afterEach(async () => session?.quit());
  const blocks = Array.from({ length: 2600 }, (_, i) => (i % 50 === 0 ? `## Part ${i / 50}` : `Line ${i} of the grouped document.`));
  const original = blocks.join("\n\n");

  async function open() {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const path = join(library, "Grouped.md");
    writeFileSync(path, original);
    session = await AppSession.start(home.env, [path]);
    await until(() => session!.find(VISUAL), "the visual editor", 60000);
    await session.click(VISUAL);
    // Any key completes the document; then its groups are all there.
    await session.keys("Control+Home");
    await until(async () => (await session!.execute("return document.querySelector(arguments[0]).textContent.includes(arguments[1]);", VISUAL, blocks.at(-1))) === true, "the last block", 60000);
    return () => readFileSync(path, "utf8");
  }

  async function fileBecomes(read: () => string, expected: string, what: string) {
    await until(() => read() === expected, what, 30000).catch((error) => {
      const held = read();
      throw new Error(`${error.message}; the file holds ${held.length} bytes ending ${JSON.stringify(held.slice(-80))}`);
    });
  }

  /** Waits until the editor's child at `place` (counted from 1) holds its blocks, if it is a group. */
  async function drawn(place: number) {
    const child = `${VISUAL} > :nth-child(${place})`;
    const holds = "const child = document.querySelector(arguments[0]); return !child.classList.contains('block-group') || child.childElementCount > 0;";
    await until(() => session!.execute(holds, child), `${child} drawn`, 10000);
  }

  /**
   * Scrolls the editor's child at `place` to the top of the view, as a user
   * scrolls to it, and waits until it is drawn: groups far from the screen
   * are drawn as they near it.
   */
  async function showGroup(place: number) {
    await session!.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'start' });", `${VISUAL} > :nth-child(${place})`);
    await drawn(place);
  }

  /** Every group drawn, one after the other as a user scrolling through the document draws them. */
  async function showAll() {
    const count: number = await session!.execute("return document.querySelector(arguments[0]).childElementCount;", VISUAL);
    for (let place = 1; place <= count; place++) await showGroup(place);
  }

  /** Scrolls a block inside a group on screen, as a user scrolls to it: the group first, then the block once it is drawn. */
  async function reveal(selector: string) {
    await session!.execute("document.querySelector(arguments[0]).parentElement.scrollIntoView({ block: 'start' });", selector);
    await until(() => session!.execute("const box = document.querySelector(arguments[0]).getBoundingClientRect(); return box.height > 0;", selector), `${selector} drawn`, 10000);
    await session!.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", selector);
  }

  it("joins two paragraphs across a group's edge with Backspace, and types at the end", async () => {
    const read = await open();
    await showGroup(3);
    // The first block of a group after another whose last block is a paragraph too.
    // Named by its place: the editor takes away attributes it did not set.
    const [place, joined]: [number, string] = await session!.execute(`const children = [...document.querySelector(arguments[0]).children];
      const at = children.findIndex((g, i) => i > 0 && g.classList.contains("block-group") && g.firstElementChild?.tagName === "P" && g.previousElementSibling.lastElementChild?.tagName === "P");
      return [at + 1, children[at].firstElementChild.textContent];`, VISUAL);
    const edge = `${VISUAL} > .block-group:nth-child(${place}) > :first-child`;
    await reveal(edge);
    await session!.click(edge);
    await session!.keys("Home", "Backspace");
    const at = blocks.indexOf(joined);
    expect(at).toBeGreaterThan(0);
    const expected = [...blocks.slice(0, at - 1), blocks[at - 1] + blocks[at], ...blocks.slice(at + 1)].join("\n\n");
    await fileBecomes(read, expected, "the two paragraphs joined");
    await session!.keys("Control+End", " and more");
    await fileBecomes(read, `${expected} and more`, "the typing at the end");
    await showAll();
    const counted: number = await session!.execute(`let count = 0;
      for (const child of document.querySelector(arguments[0]).children) count += child.classList.contains("block-group") ? child.childElementCount : 1;
      return count;`, VISUAL);
    expect(counted).toBe(blocks.length - 1);
  }, 180000);

  it("replaces the whole document after select-all", async () => {
    const read = await open();
    await session!.keys("Control+a", "Backspace", "gone");
    await fileBecomes(read, "gone", "the document replaced");
  }, 180000);
  it("makes a new line at each Enter on an empty line inside a group", async () => {
    const read = await open();
    await showGroup(3);
    const line = `${VISUAL} > .block-group:nth-child(3) > :nth-child(100)`;
    const clicked: string = await session!.execute("return document.querySelector(arguments[0]).textContent;", line);
    await reveal(line);
    await session!.click(line);
    await session!.keys("End", "Enter", "Enter", "Gap");
    const at = blocks.indexOf(clicked);
    // An empty line is no text of its own in the file.
    await fileBecomes(read, original.replace(`\n\n${clicked}\n\n`, `\n\n${clicked}\n\nGap\n\n`), "the typed line after the clicked one");
    // Two new lines: the empty one kept, the typed one after it.
    await showAll();
    const shown: string[] = await session!.execute(`const texts = [];
      for (const child of document.querySelector(arguments[0]).children) for (const block of child.classList.contains("block-group") ? child.children : [child]) texts.push(block.textContent);
      return texts.slice(arguments[1], arguments[1] + 4);`, VISUAL, at);
    expect(shown).toEqual([clicked, "", "Gap", blocks[at + 1]]);
  }, 180000);

  it("moves the caret down from a group's last line into the next group", async () => {
    const read = await open();
    await showGroup(3);
    const above = `${VISUAL} > .block-group:nth-child(3) > :last-child`;
    await reveal(above);
    await drawn(4);
    const below: string = await session!.execute("return document.querySelector(arguments[0] + ' > .block-group:nth-child(3)').nextElementSibling.firstElementChild.textContent;", VISUAL);
    await session!.click(above);
    await session!.keys("Home", "Down", "Z");
    await fileBecomes(read, original.replace(`\n\n${below}`, `\n\nZ${below}`), "the letter at the next group's first line");
  }, 180000);
});

describe("opening a long document from the sidebar", () => {
  let session: AppSession | undefined;
  afterEach(async () => session?.quit());

  it("says it is opening before the document's text is in the editor", async () => {
    const lib = addDraftsFolder(seedLibrary("velmar-long-open-"), { "Longer.md": ORIGINAL });
    session = await AppSession.start(lib.home.env);
    await until(async () => (await session!.execute("return document.querySelector(arguments[0])?.textContent ?? '';", VISUAL)).includes("the plan"), "the open Plan", 60000);
    const row = folderRow(join(lib.drafts, "Longer.md"));
    await until(() => findNow(session!, row), "the row of Longer.md", 30000);
    // Each sign the page adds is noted with whether the editor held the new text by then.
    await session.execute(`window.__signs = [];
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.addedNodes) {
          if (!(node instanceof Element)) continue;
          const sign = node.matches("[role=status]") ? node : node.querySelector("[role=status]");
          if (sign) window.__signs.push({ text: sign.textContent, shown: (document.querySelector(arguments[0])?.textContent ?? "").includes("Line 1 ") });
        }
      }).observe(document.body, { childList: true, subtree: true });`, VISUAL);
    await session.click(row);
    await until(async () => (await session!.execute("return document.querySelector(arguments[0])?.textContent ?? '';", VISUAL)).includes("Line 1 "), "Longer.md in the editor", 60000);
    expect(await session.execute("return window.__signs;")).toContainEqual({ text: "Opening…", shown: false });
  }, 120000);
});
