// A long document as a screen reader meets it: once it has loaded, the
// groups of blocks far from the screen are drawn while the page is idle, so
// that the accessibility tree holds every block, and the last line of the
// document's last group reads as the file has it when the reader goes there
// (Ctrl+End, a real key press under a window manager).
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { Accessibility, type AccessibleNode } from "./atspi";
import { seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const VISUAL = ".markdown-visual";
const BLOCKS = Array.from({ length: 4000 }, (_, i) => (i % 40 === 0 ? `## Part ${i / 40}` : `Line ${i} of the long plan, with words enough to fill a line.`));
const LONG = `${BLOCKS.join("\n\n")}\n\nthe plan ends`;
// The editor's groups that hold no blocks yet, and the blocks it shows.
const UNDRAWN = `return [...document.querySelector(arguments[0]).children].filter((child) => child.classList.contains("block-group") && child.childElementCount === 0).length;`;
const BLOCKS_SHOWN = `return document.querySelectorAll(arguments[0] + " > .block-group > *, " + arguments[0] + " > :not(.block-group)").length;`;

describe("a long document read by a screen reader", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let bus: Accessibility;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-long-reader-");
    writeFileSync(join(lib.alpha, "Plan.md"), LONG);
    session = await AppSession.start({ ...lib.home.env, NO_AT_BRIDGE: "0" }, [], { windowManager: true });
    window = await RealWindow.of(session);
    bus = new Accessibility({ ...process.env, ...lib.home.env });
  }, 120000);
  afterAll(async () => session?.quit());

  /** The editor's node in the page's accessible tree: the one holding hundreds of blocks. */
  const editorNode = () => {
    for (const page of bus.pages()) {
      const found = bus.find(page, (node) => bus.children(node).length > 100, 600);
      if (found) return found;
    }
    return null;
  };

  it("holds every block in the accessibility tree once idle, and reads the last group's last line there", async () => {
    await until(() => session.execute("return !!document.querySelector(arguments[0])?.textContent.includes('the plan ends');", VISUAL), "the whole of Plan in the editor", 60000);
    await until(async () => (await session.execute(UNDRAWN, VISUAL)) === 0, "every group of the long document drawn while the page is idle", 30000);
    const shown: number = await session.execute(BLOCKS_SHOWN, VISUAL);
    if (shown !== BLOCKS.length + 1) throw new Error(`the editor shows ${shown} blocks of ${BLOCKS.length + 1}`);
    const editor: AccessibleNode = await until(editorNode, "the editor in the page's accessible tree", 30000, 500);
    const textOf = (node: AccessibleNode) => {
      try {
        return bus.text(node);
      } catch {
        return null; // a node that went meanwhile, or holds no text
      }
    };
    await until(() => bus.children(editor).length >= BLOCKS.length || null, "every block of the document among the editor's accessible children", 30000, 500);
    // The reader goes to the end; the last group's last line reads as written.
    await window.click(`${VISUAL} p`);
    await window.press("ctrl+End");
    const last = BLOCKS.at(-1)!;
    await until(() => bus.children(editor).slice(-4).some((node) => textOf(node) === last) || null, `"${last}" over the accessibility bus`, 30000, 500);
  }, 240000);
});
