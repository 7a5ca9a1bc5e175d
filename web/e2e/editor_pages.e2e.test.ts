// A document's pages in the running app: switched on in the editor settings,
// added from the outline, written into the file as a marker with the page
// list in the front matter, and taken back by the toast's Undo.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until } from "./app_session";

const VISUAL = ".markdown-visual";
const TEXT = "Loose start\n\n# Intro\n\nHello\n";

describe("a document's pages", () => {
  const home = makeAppHome();
  const library = join(home.home, "Documents", "Velmar");
  const path = join(library, "Notes.md");
  const read = () => readFileSync(path, "utf8");
  let session: AppSession;

  beforeAll(async () => {
    mkdirSync(library, { recursive: true });
    writeFileSync(path, TEXT);
    session = await AppSession.start(home.env, [path]);
    await until(() => session.find(VISUAL), "the visual editor", 60000);
  }, 180_000);
  afterAll(async () => session?.quit());

  const fileHolds = (what: string, check: (text: string) => boolean) =>
    until(() => check(read()), what, 30000).catch((error) => {
      throw new Error(`${error.message}; the file holds ${JSON.stringify(read())}`);
    });

  it("switches pages on for the document from the editor settings", async () => {
    await session.click(".editor-settings-btn");
    await session.execute("[...document.querySelectorAll('.editor-settings-toggle')].find((t) => t.textContent === 'Pages').querySelector('input').click();");
    await fileHolds("the Pages setting saved with the document", (text) => text.includes("editorTabsEnabled: true") && text.endsWith(TEXT));
    await session.click(".open-outline-btn");
    expect(await until(() => session.execute("return document.querySelector('.outline-pages .outline-empty')?.textContent ?? null;"), "the outline's pages")).toBe(
      "No pages yet",
    );
  });

  it("adds a page from the outline: its marker heads the text, the page list is saved and the toast offers Undo", async () => {
    await session.click(".outline-add-page");
    await session.click(".outline-input");
    await session.keys("Ideas", "Enter");
    await fileHolds("the page's marker and its entry in the front matter", (text) => /<!-- @section:es-\d+:Ideas -->\n\nLoose start/.test(text) && /editorSections:\n\s+- id: es-\d+\n\s+name: Ideas/.test(text));
    const rows = await until(
      async () => {
        const names = (await session.execute("return [...document.querySelectorAll('.outline-page-name')].map((row) => row.textContent);")) as string[];
        return names.length ? names : null;
      },
      "the page in the outline",
    );
    expect(rows).toEqual(["Ideas"]);
    expect(await session.execute("return document.querySelector('.undo-toast-message')?.textContent ?? null;")).toBe("Created page");

    await session.click(".undo-toast");
    // The editor writes the text back without its final line break.
    await fileHolds("the marker gone again", (text) => !text.includes("<!-- @section:") && text.endsWith(TEXT.trimEnd()));
    await until(async () => (await session.find(".outline-page-name")) === null, "the page gone from the outline");
  });
});
