// The Markdown editor in the running app: what typing, pasting and undo do
// to the document file once the autosave has written it. The groups of cases
// share one window, each on a library document of its own; the settings'
// group changes the editor for every document and restarts, so it has a
// window of its own.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, sleep, until, type AppHome } from "./app_session";
import { openInRunningApp } from "./document_editor";

const VISUAL = ".markdown-visual";
const RAW_TEXT = "textarea.markdown-raw-text";
const NOTICE = ".markdown-raw-notice";
const RAW_NOTICE_TEXT = "Raw editing is active to preserve Markdown syntax not supported by the visual editor.";

let shared: { home: AppHome; session: AppSession } | null = null;

// A library document opened in the shared window: from the command line for
// the first, by a second launch after that. `shows` is text the editor shows
// once it holds this document and no other.
async function openDocument(name: string, text: string, shows: string) {
  const home = shared?.home ?? makeAppHome();
  const library = join(home.home, "Documents", "Velmar");
  mkdirSync(library, { recursive: true });
  const path = join(library, name);
  writeFileSync(path, text);
  if (shared) openInRunningApp(home, path);
  else shared = { home, session: await AppSession.start(home.env, [path]) };
  const session = shared.session;
  await until(
    () =>
      session.execute(
        `const raw = document.querySelector(arguments[0]); const visual = document.querySelector(arguments[1]);
         return [raw?.value, visual?.textContent].some((text) => text?.includes(arguments[2]));`,
        RAW_TEXT,
        VISUAL,
        shows,
      ),
    `the editor to show ${name}`,
    60000,
  );
  return { session, read: () => readFileSync(path, "utf8") };
}

// Waits until the autosave has written exactly `expected`.
async function fileBecomes(read: () => string, expected: string, what: string) {
  await until(() => read() === expected, `${what}: ${JSON.stringify(expected)}`, 30000).catch((error) => {
    throw new Error(`${error.message}; the file holds ${JSON.stringify(read())}`);
  });
}

describe("documents in one window", () => {
  afterAll(async () => {
    await shared?.session.quit();
    shared = null;
  });

  describe("the visual editor's typing rules", () => {
    let doc: Awaited<ReturnType<typeof openDocument>>;

    beforeAll(async () => {
      doc = await openDocument("Scratch.md", "Start\n", "Start");
      await doc.session.click(VISUAL);
      // The window starts here: on a loaded machine that alone can take a minute and more.
    }, 180_000);

    it("opens the document visually", async () => {
      expect(await doc.session.execute("return document.querySelector(arguments[0]).textContent;", VISUAL)).toBe("Start");
      expect(await doc.session.find(NOTICE)).toBeNull();
    });

    it.each([
      { rule: "# opens a heading", keys: ["# Title"], file: "# Title" },
      { rule: "### opens a level-3 heading", keys: ["### Deep"], file: "### Deep" },
      { rule: "- opens a bullet list", keys: ["- milk"], file: "* milk" },
      { rule: "* opens a bullet list", keys: ["* eggs"], file: "* eggs" },
      { rule: "a number and a point open an ordered list at that number", keys: ["3. third"], file: "3. third" },
      { rule: "> opens a quote", keys: ["> quoted"], file: "> quoted" },
      { rule: "three backticks open a code block", keys: ["``` let x = 1;"], file: "```\nlet x = 1;\n```" },
      { rule: "three backticks after text turn the block into code", keys: ["text``` more"], file: "```\ntextmore\n```" },
      { rule: "a space elsewhere is typed", keys: ["a # b"], file: "a # b" },
      { rule: "Enter after a heading gives a paragraph", keys: ["# Title", "Enter", "Body"], file: "# Title\n\nBody" },
      {
        rule: "Enter after a line written like a heading continues with that heading",
        keys: ["x## Plan", "Home", "Delete", "End", "Enter", "Next"],
        file: "\\## Plan\n\n## Next",
      },
      { rule: "Ctrl+2 makes the block a level-2 heading", keys: ["Title", "Control+2"], file: "## Title" },
      { rule: "Ctrl+0 makes a heading a paragraph", keys: ["# Title", "Control+0"], file: "Title" },
      { rule: "Backspace at the start of a heading makes it a paragraph", keys: ["## Back", "Home", "Backspace"], file: "Back" },
    ])("$rule", async ({ keys, file }) => {
      expect(doc.read()).not.toBe(file);
      await doc.session.keys("Control+a", "Backspace");
      await doc.session.keys(...keys);
      await fileBecomes(doc.read, file, "the typed blocks");
    });
  });

  describe("pasting and undo in the visual editor", () => {
    let doc: Awaited<ReturnType<typeof openDocument>>;

    beforeAll(async () => {
      doc = await openDocument("Paste.md", "Pasting\n", "Pasting");
      await doc.session.click(VISUAL);
    }, 90000);

    it.each([
      { what: "bold Markdown", before: [], text: "**x**", file: "**x**" },
      { what: "blocks of Markdown", before: [], text: "# Head\n\nbody *it*\n\n- a\n- b", file: "# Head\n\nbody *it*\n\n* a\n\n* b" },
      { what: "Markdown inside a paragraph", before: ["one  two", "Left", "Left", "Left", "Left"], text: "`code`", file: "one `code` two" },
      { what: "an address over a selection", before: ["site", "Shift+Home"], text: "https://example.com/a", file: "[site](https://example.com/a)" },
    ])("reads pasted $what as Markdown", async ({ before, text, file }) => {
      expect(doc.read()).not.toBe(file);
      await doc.session.keys("Control+a", "Backspace", ...before);
      expect(await doc.session.pasteText(text)).toBe(true);
      await fileBecomes(doc.read, file, "the pasted text");
    });

    it("undoes and redoes typing with Ctrl+Z and Ctrl+Shift+Z", async () => {
      await doc.session.keys("Control+a", "Backspace", "one");
      await fileBecomes(doc.read, "one", "the first words");
      // Typing after a pause is a step of its own.
      await sleep(700);
      await doc.session.keys(" two");
      await fileBecomes(doc.read, "one two", "the second words");
      await doc.session.keys("Control+z");
      await fileBecomes(doc.read, "one", "the undone words");
      await doc.session.keys("Control+Shift+z");
      await fileBecomes(doc.read, "one two", "the redone words");
    });
  });

  describe("raw editing for Markdown the visual editor cannot keep", () => {
    const tasks = "# Tasks\n\n- [ ] milk\n- [x] bread\n";
    let doc: Awaited<ReturnType<typeof openDocument>>;

    beforeAll(async () => {
      doc = await openDocument("Tasks.md", tasks, "milk");
    }, 90000);

    const noticeText = () => doc.session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", NOTICE);
    const rawValue = () => doc.session.execute("return document.querySelector(arguments[0])?.value ?? null;", RAW_TEXT);
    const visualShown = () =>
      doc.session.execute("const v = document.querySelector(arguments[0]); return !!v && v.closest('[hidden]') === null;", VISUAL);

    it("opens a task list as raw text with the notice", async () => {
      expect(await until(noticeText, "the raw notice")).toBe(RAW_NOTICE_TEXT);
      expect(await rawValue()).toBe(tasks);
      expect(await visualShown()).toBe(false);
    });

    it("writes typed raw text byte for byte", async () => {
      await doc.session.click(RAW_TEXT);
      await doc.session.keys("Control+End", "- [ ] eggs", "Enter");
      await fileBecomes(doc.read, `${tasks}- [ ] eggs\n`, "the raw text");
    });

    it("returns to the visual editor once the text holds nothing it cannot keep", async () => {
      await doc.session.keys("Control+a", "Backspace", "plain words");
      await until(visualShown, "the visual editor");
      expect(await doc.session.find(NOTICE)).toBeNull();
      await fileBecomes(doc.read, "plain words", "the raw text");
    });

    it.each([
      { what: "an HTML comment", text: "<!-- later -->" },
      { what: "an image", text: "![p](a.png)" },
      { what: "a footnote", text: "see [^1]" },
      { what: "a task", text: "- [ ] call" },
    ])("turns raw when pasted text with $what cannot be kept", async ({ text }) => {
      if (await doc.session.find(RAW_TEXT)) {
        await doc.session.click(RAW_TEXT);
        await doc.session.keys("Control+a", "Backspace", "plain words");
        await until(visualShown, "the visual editor");
      }
      await doc.session.click(VISUAL);
      await doc.session.keys("Control+End", "Enter");
      expect(await doc.session.pasteText(text)).toBe(true);
      const expected = `plain words\n\n${text}`;
      await fileBecomes(doc.read, expected, "the pasted text");
      expect(await until(noticeText, "the raw notice")).toBe(RAW_NOTICE_TEXT);
      expect(await rawValue()).toBe(expected);
    });

    // The hidden visual editor must neither keep the keyboard nor write its
    // older document over the pasted text.
    it("keeps the pasted text when typing goes on right after the switch", async () => {
      await doc.session.keys("Z");
      await fileBecomes(doc.read, "plain words\n\n- [ ] callZ", "the key typed after the pasted text");
      expect(await doc.session.find(RAW_TEXT)).not.toBeNull();
    });

    // Without the raw-only text the visual editor comes back 300 ms after the
    // last key, here between two keys on purpose: the keys after it must go on
    // in the visual editor rather than be lost with the text area. A paragraph
    // keeps no trailing space, so a pause just after one keeps the text area.
    it("goes on typing in the visual editor that comes back under the keyboard", async () => {
      await doc.session.click(RAW_TEXT);
      // The task after the caret keeps the text raw until it is deleted.
      await doc.session.keys("Control+Home", "ag ", "Shift+Control+End", "Backspace");
      await fileBecomes(doc.read, "ag ", "the text ending in a space");
      await sleep(600);
      expect(await doc.session.find(RAW_TEXT)).not.toBeNull();
      await doc.session.keys("Backspace");
      await until(visualShown, "the visual editor");
      await doc.session.keys("ain");
      await fileBecomes(doc.read, "again", "the text typed across the switch");
      expect(await doc.session.execute("return document.querySelector(arguments[0]).contains(document.activeElement);", VISUAL)).toBe(true);
    });

    it("turns raw when typing in the visual editor produces HTML", async () => {
      await doc.session.click(VISUAL);
      await doc.session.keys("Control+End", " <span>");
      await fileBecomes(doc.read, "again <span>", "the typed tag");
      expect(await until(noticeText, "the raw notice")).toBe(RAW_NOTICE_TEXT);
      expect(await rawValue()).toBe("again <span>");
    });

    // The text area has no undo key of its own in this engine.
    it("undoes and redoes raw typing with Ctrl+Z and Ctrl+Shift+Z", async () => {
      await doc.session.click(RAW_TEXT);
      await doc.session.keys("Control+End", " now");
      const typed = "again <span> now";
      await fileBecomes(doc.read, typed, "the raw typing");
      await doc.session.keys("Control+z");
      await fileBecomes(doc.read, "again <span>", "the undone raw typing");
      await doc.session.keys("Control+Shift+z");
      await fileBecomes(doc.read, typed, "the redone raw typing");
    });
  });

  describe("a long document written after a one-block edit", () => {
    // 40 blocks in the form the editor writes them, so every unedited byte must survive.
    const blocks = Array.from({ length: 40 }, (_, i) => {
      const n = i + 1;
      switch (i % 8) {
        case 0:
          return `## Section ${n}`;
        case 1:
          return `Paragraph ${n} with *emphasis*, **weight**, ~~strike~~ and \`code\`.`;
        case 2:
          return `* item ${n}\n\n* second ${n}`;
        case 3:
          return `1. first ${n}\n\n2. second ${n}`;
        case 4:
          return `> quoted ${n}`;
        case 5:
          return "```js\nconst n = " + n + ";\n```";
        case 6:
          return `| a | b |\n| --- | :---: |\n| ${n} | [link](https://example.com/${n}) |`;
        default:
          return `Closing line ${n} with a [link](https://example.com/${n}).`;
      }
    });
    const original = blocks.join("\n\n");
    const current = [...blocks];
    let doc: Awaited<ReturnType<typeof openDocument>>;

    beforeAll(async () => {
      doc = await openDocument("Long.md", original, "Section 1");
    }, 90000);

    it("is loaded visually, block for block, without being rewritten", async () => {
      await until(() => doc.session.find(VISUAL), "the visual editor");
      expect(await doc.session.execute("return document.querySelector(arguments[0]).childElementCount;", VISUAL)).toBe(40);
      await sleep(1500);
      expect(doc.read()).toBe(original);
    });

    // One block at a time: a paragraph, a heading, a quote; untouched blocks keep their bytes.
    it.each([
      { kind: "paragraph", index: 25 },
      { kind: "heading", index: 32 },
      { kind: "quote", index: 20 },
    ])("writes the whole document's text after an edit of a $kind", async ({ index }) => {
      await doc.session.click(`${VISUAL} > :nth-child(${index + 1})`);
      await doc.session.keys("End", " Edited.");
      current[index] += " Edited.";
      await fileBecomes(doc.read, current.join("\n\n"), "the edited document");
    });
  });
});

describe("the outline column and the editor settings", () => {
  const filler = Array.from({ length: 80 }, (_, i) => `Paragraph ${i + 1} of the opening.`).join("\n\n");
  const text = `# Plan\n\n${filler}\n\n## Far section\n\nThe end.\n`;
  const home = makeAppHome();
  const library = join(home.home, "Documents", "Velmar");
  const path = join(library, "Plan.md");
  const appState = () => {
    try {
      return JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json"), "utf8")).data ?? {};
    } catch {
      return {};
    }
  };
  let session: AppSession;

  beforeAll(async () => {
    mkdirSync(library, { recursive: true });
    writeFileSync(path, text);
    session = await AppSession.start(home.env, [path]);
    await until(() => session.find(VISUAL), "the visual editor", 30000);
  }, 120_000);
  afterAll(async () => session?.quit());

  const outlineRows = () =>
    session.execute("return [...document.querySelectorAll('.outline-heading')].map((row) => row.textContent);");
  const scrolledBy = () => session.execute("return document.querySelector('.markdown-editor-scroll').scrollTop;");

  it("opens the outline from its button and jumps to a heading", async () => {
    await session.click(".open-outline-btn");
    expect(await until(async () => ((await outlineRows()) as string[]).length === 2 && outlineRows(), "the outline rows")).toEqual([
      "H1Plan",
      "H2Far section",
    ]);
    expect(await scrolledBy()).toBe(0);
    await session.execute("document.querySelectorAll('.outline-heading')[1].click();");
    await until(async () => (await scrolledBy()) > 0, "the editor to scroll to the heading");
    await until(() => appState().showOutline === true, "the outline setting to be saved");
  });

  it("switches to raw Markdown from the settings popover and keeps the file as it was", async () => {
    await session.click(".editor-settings-btn");
    await session.execute(
      "[...document.querySelectorAll('.editor-settings-toggle')].find((t) => t.textContent === 'Raw markdown').querySelector('input').click();",
    );
    expect(await until(() => session.execute("return document.querySelector(arguments[0])?.value ?? null;", RAW_TEXT), "the raw text")).toBe(text);
    await until(() => appState().rawMarkdownMode === true, "the raw setting to be saved");
    expect(readFileSync(path, "utf8")).toBe(text);
  });

  it("comes back with the outline and raw Markdown after a restart", async () => {
    await session.quit();
    session = await AppSession.start(home.env, [path]);
    expect(await until(() => session.execute("return document.querySelector(arguments[0])?.value ?? null;", RAW_TEXT), "the raw text", 30000)).toBe(text);
    expect(await session.find(".outline-panel")).not.toBeNull();
    expect(await session.find(".open-outline-btn")).toBeNull();
  }, 120_000);
});
