// The window never gets so narrow that the editor disappears: it has a
// smallest size, and below the width the side regions need they give way.
// At 1024x768 what the planner and the editor show stays readable and
// within reach, the day headers with their day numbers too.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, clickText, makeAppHome, until } from "./app_session";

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

describe("a 1024x768 window", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  /** A library with `files` planned on every weekday, the window at 1024x768 in `mode`, `open` the document shown. */
  async function start(mode: "planner" | "editor", open: { name: string; text: string }, files: string[] = []) {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    for (const name of files) writeFileSync(join(library, name), `# ${name}\n`);
    const path = join(library, open.name);
    writeFileSync(path, open.text);
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    const week = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
    writeFileSync(join(config, "appstate.json"), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: library,
        projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
        appMode: mode,
        plannerAssignments: week.map((day) => ({ day, filePaths: files.map((name) => join(library, name)), plannerTasks: [], boardColumns: [] })),
      },
    }));
    const session = await AppSession.start(home.env, [path]);
    sessions.push(session);
    await session.command("POST", "/window/rect", { width: 1024, height: 768 });
    await until(async () => (await session.execute("return window.innerWidth;")) <= 1025, "the window at 1024x768");
    return session;
  }

  it("keeps the names of planned documents readable in the planner's narrow day columns", async () => {
    const session = await start("planner", { name: "Open.md", text: "# Open\n" }, ["Quarterly report.md", "Groceries.md"]);
    const names = () =>
      session.execute(
        `return [...document.querySelectorAll(".planner-item--file .planner-file-name")].map((name) =>
           ({ text: name.textContent, width: name.clientWidth, clipped: name.scrollWidth > name.clientWidth + 1 }));`,
      ) as Promise<{ text: string; width: number; clipped: boolean }[]>;
    await until(async () => (await names()).length >= 14, "the planned documents on every day", 60000);
    // The page lays out again after the resize.
    await until(async () => (await names()).every((name) => name.width >= 24 && !name.clipped), "every name readable", 30000).catch(async () => {
      throw new Error(`names: ${JSON.stringify(await names())}`);
    });
  });

  it("shows no day numbers on a fresh start, and once Day Numbers is on every header shows its day of the month, readable", async () => {
    const session = await start("planner", { name: "Open.md", text: "# Open\n" }, ["Groceries.md"]);
    type Header = { iso: string; name: string; number: string | null; clipped: boolean; overlap: boolean };
    const headers = () =>
      session.execute(
        `return [...document.querySelectorAll(".planner-day[data-iso]")].map((day) => {
           const header = day.querySelector(".planner-day-header"); const name = header.querySelector(".planner-day-name");
           const number = header.querySelector(".planner-day-number"); const box = header.getBoundingClientRect();
           const parts = [...header.querySelectorAll(".planner-nav"), name, number].filter(Boolean).map((part) => part.getBoundingClientRect());
           return { iso: day.dataset.iso, name: name.textContent, number: number ? number.textContent : null,
             clipped: header.scrollWidth > header.clientWidth + 1 || parts.some((r) => r.width < 1 || r.left < box.left - 1 || r.right > box.right + 1),
             overlap: parts.some((r, i) => parts.some((o, j) => j > i && r.left < o.right - 0.5 && o.left < r.right - 0.5 && r.top < o.bottom - 0.5 && o.top < r.bottom - 0.5)) };
         });`,
      ) as Promise<Header[]>;
    await until(async () => (await headers()).length === 7, "the week's seven days", 60000);
    expect((await headers()).map((header) => header.number)).toEqual(Array(7).fill(null));

    await session.click('[aria-label="Planner settings"]');
    await clickText(session, ".planner-settings-row", "Day NumbersOFF");
    const expected = (header: Header) => String(Number(header.iso.slice(8)));
    const readable = (what: string) =>
      until(async () => (await headers()).every((header) => header.number === expected(header) && !header.clipped && !header.overlap), what, 30000).catch(async () => {
        throw new Error(`headers: ${JSON.stringify(await headers())}`);
      });
    await readable("every header showing its day, readable");
    // Calendar adds the week arrows to the first and last headers: they fit too.
    await clickText(session, ".planner-settings-row", "CalendarOFF");
    await until(() => session.find('[aria-label="Next week"]'), "the week arrows");
    await readable("every header readable beside the week arrows");
  });

  it("keeps the raw-editing notice clear of the editor settings button", async () => {
    const session = await start("editor", { name: "Tasks.md", text: "- [ ] milk\n" });
    await until(() => session.find(".markdown-raw-notice"), "the raw-editing notice", 60000);
    const overlap = () =>
      session.execute(
        `const button = document.querySelector(".editor-settings-btn").getBoundingClientRect();
         const range = document.createRange();
         range.selectNodeContents(document.querySelector(".markdown-raw-notice"));
         return [...range.getClientRects()].some((r) => r.left < button.right && r.right > button.left && r.top < button.bottom && r.bottom > button.top);`,
      );
    await until(async () => (await overlap()) === false, "the notice's text clear of the settings button", 30000);
  });

  it("opens a document's context menu that leaves most of the window in view", async () => {
    const session = await start("editor", { name: "Plan.md", text: "# Plan\n" });
    const row = '.tree-node[data-tree-path$="/Plan.md"]';
    await until(() => session.find(row), "the document's row", 60000);
    await session.execute(
      `const row = document.querySelector(arguments[0]); const box = row.getBoundingClientRect();
       row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
      row,
    );
    await until(() => session.find(".context-menu"), "the file menu");
    const share = await session.execute("return document.querySelector('.context-menu').getBoundingClientRect().height / window.innerHeight;");
    expect(share).toBeLessThanOrEqual(0.6);
  });
});
