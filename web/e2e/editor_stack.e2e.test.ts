// A Project's files as one stack of editors, and tables edited visually, in
// the running app: what reaches the files and the saved state.
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, dismissOrganize, ELEMENT, makeAppHome, until, type AppHome } from "./app_session";

const pointer = (actions: unknown[]) => ({ actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const savedData = (home: AppHome) => {
  try {
    return JSON.parse(readFileSync(join(configDir(home), "appstate.json"), "utf8")).data ?? {};
  } catch {
    return {};
  }
};

function library(home: AppHome): string {
  const dir = join(home.home, "Documents", "Velmar");
  mkdirSync(dir, { recursive: true });
  return dir;
}

/** Saved state naming one Project by its folder, and the editor's view. */
function seedState(home: AppHome, data: Record<string, unknown>, project?: { id: string; name: string; folderPath: string }) {
  mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
  const projects = project
    ? [{ ...project, createdAt: "2026-01-01T00:00:00.000Z", links: { groupIds: [], folderPaths: [], filePaths: [] }, groupIds: [], folderPaths: [], filePaths: [] }]
    : [];
  writeFileSync(
    join(configDir(home), "appstate.json"),
    JSON.stringify({
      schemaVersion: 2,
      data: {
        ...data,
        projectLayout: { version: 1, migrationStatus: "pending", projects, fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
      },
    }),
  );
}

describe("a Project of 300 files as one stack", () => {
  const count = 300;
  let home: AppHome;
  let folder: string;
  let session: AppSession;
  const name = (i: number) => `f${String(i).padStart(3, "0")}.md`;
  const text = (i: number) => `# File ${i}\n\nText of file ${i}.`;
  const blockSelector = (i: number) => `.editor-stack-block[data-path="${join(folder, name(i))}"]`;
  const liveBlocks = (): Promise<string[]> =>
    session.execute("return [...document.querySelectorAll('.editor-stack-block')].filter((b) => b.querySelector('.ProseMirror')).map((b) => b.dataset.path);");
  const focusedBlock = (): Promise<string | null> =>
    session.execute("return document.activeElement?.closest('.editor-stack-block')?.dataset.path ?? null;");

  beforeAll(async () => {
    home = makeAppHome();
    const dir = library(home);
    folder = join(dir, "Plan -- Project");
    mkdirSync(folder);
    writeFileSync(join(folder, ".velmar-project.json"), JSON.stringify({ schemaVersion: 1, kind: "project", id: "plan" }, null, 2) + "\n");
    for (let i = 0; i < count; i++) writeFileSync(join(folder, name(i)), text(i));
    seedState(home, { homeFolder: dir, editorView: "project" }, { id: "plan", name: "Plan", folderPath: folder });
    session = await AppSession.start(home.env, [join(folder, name(0))]);
    // The saved layout still waits to be organized, so the library offers it.
    await dismissOrganize(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("opens as a stack that mounts only the blocks near the view", async () => {
    await until(async () => (await session.execute("return document.querySelectorAll('.editor-stack-block').length;")) === count, "300 blocks", 30000);
    await until(async () => (await liveBlocks()).includes(join(folder, name(0))), "the first block's editor");
    // Read at one moment: blocks keep mounting as the view settles.
    const { live, placeholders } = await session.execute(
      `const blocks = [...document.querySelectorAll('.editor-stack-block')];
       return { live: blocks.filter((b) => b.querySelector('.ProseMirror')).length, placeholders: blocks.filter((b) => b.querySelector('.editor-stack-block__placeholder')).length };`,
    );
    expect(live).toBeGreaterThan(0);
    expect(live).toBeLessThan(40);
    expect(placeholders).toBeGreaterThan(count - 40);
  });

  it("leaves the caret where it is on Up in the first line of the first block", async () => {
    await session.click(`${blockSelector(0)} .ProseMirror h1`);
    // The caret is at the end of the heading before Up is pressed: on a busy machine End lands a moment later.
    const caretText = "const s = getSelection(); return s.anchorNode?.textContent.slice(0, s.anchorOffset) ?? null;";
    await session.keys("End");
    await until(async () => (await session.execute(caretText)) === "File 0", "the caret at the end of the first heading", 20000);
    await session.keys("Up");
    expect([await focusedBlock(), await session.execute(caretText)]).toEqual([join(folder, name(0)), "File 0"]);
  });

  it("moves the caret from the end of one block to the start of the next with Down", async () => {
    await session.click(`${blockSelector(0)} .ProseMirror p`);
    await session.keys("End", "Down");
    await until(async () => (await focusedBlock()) === join(folder, name(1)), "the caret in the next block");
    const caret = await session.execute("const s = getSelection(); return s.anchorNode.textContent.slice(0, s.anchorOffset);");
    expect(caret).toBe("");
  });

  it("scrolls to the last file and mounts its editor", async () => {
    // Read where it is found: blocks still measuring above can push the last
    // one out of view, and out of the page, right after.
    const text = await until(
      () =>
        session.execute(`const scroll = document.querySelector('.editor-stack__scroll'); scroll.scrollTop = scroll.scrollHeight;
           return document.querySelector(arguments[0] + ' .ProseMirror')?.textContent ?? null;`, blockSelector(count - 1)),
      "the last block live",
      20000,
    );
    expect(text).toContain(`File ${count - 1}Text of file ${count - 1}.`);
    expect((await liveBlocks()).length).toBeLessThan(40);
  });

  it("writes an edit of one block to that file alone, under its revision", async () => {
    const before = Array.from({ length: count }, (_, i) => statSync(join(folder, name(i))).mtimeMs);
    const last = count - 1;
    const path = join(folder, name(last));
    // The view was left at the end of the stack. Blocks mounting and
    // unmounting around it keep their heights, so one click on the last
    // block's paragraph puts the caret there, as it would for a user.
    const paragraph = `${blockSelector(last)} .ProseMirror p`;
    const caretInParagraph = (): Promise<boolean> =>
      session.execute("const node = getSelection()?.anchorNode; return !!node && !!document.querySelector(arguments[0])?.contains(node);", paragraph);
    await session.click(paragraph);
    await until(caretInParagraph, "the caret in the last block's paragraph", 20000).catch(async (error: Error) => {
      throw new Error(`${error.message}; the focus is in ${JSON.stringify(await focusedBlock())}`);
    });
    await session.keys("End", " Edited");
    await until(() => readFileSync(path, "utf8") === `${text(last)} Edited`, "the edited file", 30000).catch((error: Error) => {
      throw new Error(`${error.message}; it reads ${JSON.stringify(readFileSync(path, "utf8"))}`);
    });
    const changed = Array.from({ length: count }, (_, i) => i).filter((i) => statSync(join(folder, name(i))).mtimeMs !== before[i]);
    expect(changed).toEqual([last]);

    // Another program changes the file: the next edit never writes the older text over it.
    // Either the change is read in first (and the edit goes on from it), or the write meets
    // the new revision: the block shows the conflict, or the edit goes to a conflict copy.
    writeFileSync(path, "changed outside\n");
    await session.keys(" again");
    const conflict = () => session.execute("return (document.querySelector(arguments[0])?.textContent ?? '').includes('changed outside Velmar');", blockSelector(last));
    const copies = () => readdirSync(folder).filter((file) => file.endsWith(".md") && !/^f\d{3}\.md$/.test(file));
    await until(
      async () => (await conflict()) || copies().length > 0 || readFileSync(path, "utf8").includes("again"),
      "the edit settled against the outside change",
      10000,
    );
    expect(readFileSync(path, "utf8")).toMatch(/^changed outside/);
  });
});

describe("a stack block that needs its raw text", () => {
  let home: AppHome;
  let folder: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    const dir = library(home);
    folder = join(dir, "Tasks -- Project");
    mkdirSync(folder);
    writeFileSync(join(folder, ".velmar-project.json"), JSON.stringify({ schemaVersion: 1, kind: "project", id: "tasks" }, null, 2) + "\n");
    writeFileSync(join(folder, "a.md"), "# Notes\n\nPlain text.");
    writeFileSync(join(folder, "b.md"), "- [ ] task");
    seedState(home, { homeFolder: dir, editorView: "project" }, { id: "tasks", name: "Tasks", folderPath: folder });
    session = await AppSession.start(home.env, [join(folder, "a.md")]);
    await dismissOrganize(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps what was typed raw once the block is visual again, and saves later typing on top of it", async () => {
    const path = join(folder, "b.md");
    const block = `.editor-stack-block[data-path="${path}"]`;
    await session.click(`${block} textarea`);
    // The box goes: the text no longer needs the text area, and the block turns visual after the pause.
    await session.keys("Control+Home", "Right", "Right", "Delete", "Delete", "Delete", "Delete", "End");
    await until(() => readFileSync(path, "utf8") === "- task", "the raw edit saved", 30000);
    await until(async () => (await session.execute("return !document.querySelector(arguments[0] + ' textarea');", block)) === true, "the block visual again", 20000);
    expect(await session.execute("return document.querySelector(arguments[0] + ' .ProseMirror')?.textContent ?? null;", block)).toBe("task");
    await session.keys(" done");
    // The visual editor writes a list's items with its own marker.
    await until(() => readFileSync(path, "utf8") === "* task done", "the later typing saved after the raw edit", 30000).catch((error: Error) => {
      throw new Error(`${error.message}; it reads ${JSON.stringify(readFileSync(path, "utf8"))}`);
    });
  });
});

describe("tables edited visually", () => {
  const TABLE = "| Name | Qty |\n| --- | --- |\n| apple | 3 |\n| pear | 5 |\n| plum | 7 |";
  let home: AppHome;
  let dir: string;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    dir = library(home);
    const many = Array.from({ length: 101 }, (_, i) => `| T${i} | b |\n| --- | --- |\n| x | y |`).join("\n\n");
    const wide = `| ${Array.from({ length: 65 }, (_, i) => `c${i}`).join(" | ")} |\n| ${Array(65).fill("---").join(" | ")} |`;
    writeFileSync(join(dir, "Table.md"), TABLE);
    writeFileSync(join(dir, "Many.md"), `${many}\n\n${wide}`);
    seedState(home, { homeFolder: dir });
    session = await AppSession.start(home.env, [join(dir, "Table.md")]);
    await until(() => session.find(".markdown-visual table"), "the table");
  }, 120000);
  afterAll(async () => session?.quit());

  /** Drags the border right of header cell `column` of the table by `dx` pixels. */
  async function dragBorder(tableSelector: string, column: number, dx: number) {
    await session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", tableSelector);
    const cell = await until(() => session.find(`${tableSelector} tr:first-child > th:nth-child(${column + 1})`), "the header cell");
    const width: number = await session.execute(
      `return document.querySelector(arguments[0] + ' tr:first-child > th:nth-child(' + arguments[1] + ')').getBoundingClientRect().width;`,
      tableSelector,
      column + 1,
    );
    const edge = Math.floor(width / 2) - 2;
    await session.command(
      "POST",
      "/actions",
      pointer([
        { type: "pointerMove", origin: { [ELEMENT]: cell }, x: edge - 20, y: 0 },
        { type: "pointerMove", origin: { [ELEMENT]: cell }, x: edge, y: 0, duration: 50 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: "pointer", x: dx, y: 0, duration: 100 },
        { type: "pointerUp", button: 0 },
      ]),
    );
    await session.command("DELETE", "/actions");
  }

  it("keeps the untouched rows byte for byte when a cell is edited", async () => {
    const pear: string = await session.execute("return [...document.querySelectorAll('.markdown-visual td')].findIndex((cell) => cell.textContent === 'pear');");
    await session.click(`.markdown-visual tr:nth-child(3) > td:first-child p`);
    expect(pear).toBe(2);
    await session.keys("End", "s");
    const path = join(dir, "Table.md");
    await until(() => readFileSync(path, "utf8") === TABLE.replace("| pear |", "| pears |"), "the edited cell written", 30000);
  });

  it("saves dragged column widths beside the document", async () => {
    await dragBorder(".markdown-visual table", 0, 80);
    const saved = await until(() => savedData(home).tableColumnWidths?.[join(dir, "Table.md")], "the saved widths", 30000);
    expect(saved).toHaveLength(1);
    expect(saved[0].index).toBe(0);
    expect(saved[0].header).toMatch(/^2:[0-9a-f]{8}$/);
    const [name, qty] = saved[0].widths;
    expect(name).toBeGreaterThan(qty);
    expect(await session.execute("return [...document.querySelectorAll('.markdown-visual table colgroup col')].map((c) => c.style.width.endsWith('%'));")).toEqual([true, true]);
  });

  it("never saves the 101st table or a table of 65 columns", async () => {
    const many = join(dir, "Many.md");
    await session.click(`.tree-node[data-tree-path="${many}"]`);
    await until(async () => (await session.execute("return document.querySelectorAll('.markdown-visual table').length;")) === 102, "the 102 tables", 30000);
    await dragBorder(".markdown-visual > table:nth-of-type(101)", 0, 40);
    await dragBorder(".markdown-visual > table:nth-of-type(102)", 0, 40);
    // The editor lays the dragged tables out; they are only left out of what is saved.
    const sized = (n: number) => session.execute("return document.querySelectorAll('.markdown-visual > table:nth-of-type(' + arguments[0] + ') colgroup col').length;", n);
    expect([await sized(101), await sized(102)]).toEqual([2, 65]);
    // The list saved after the first table's drag is the whole list the document has.
    await dragBorder(".markdown-visual > table:nth-of-type(1)", 0, 40);
    const saved = await until(() => savedData(home).tableColumnWidths?.[many], "the first table's widths", 30000);
    expect(saved.map((entry: { index: number }) => entry.index)).toEqual([0]);
    expect(saved[0].widths).toHaveLength(2);
  });
});
