// Boards in the real application: an optional Project board made from the
// Boards picker, documents made as cards in its columns, cards moved within
// a column and between columns, the board renamed and duplicated, and all of
// it back after a restart.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, dismissOrganize, dragElement, ELEMENT, makeAppHome, pointerActions, until, type AppHome } from "./app_session";
import { seedLibrary } from "./layout_library";

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);

async function element(session: AppSession, selector: string): Promise<string> {
  return until(() => session.find(selector), selector);
}

async function drag(session: AppSession, from: string, to: string, dy = 0): Promise<void> {
  const source = await element(session, from);
  const target = await element(session, to);
  await dragElement(session, source, target, dy);
}

async function clickText(session: AppSession, within: string, text: string): Promise<void> {
  await until(
    () =>
      session.execute(
        `const item = [...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent.trim().startsWith(arguments[1]) && !b.disabled);
         if (!item) return false; item.click(); return true;`,
        within,
        text,
      ),
    `the button ${text}`,
  );
}

async function typeInto(session: AppSession, selector: string, text: string): Promise<void> {
  const field = await element(session, selector);
  await session.command("POST", `/element/${field}/value`, { text });
}

/** Once the saved state is in place (the sidebar lists the library), the board mode opens. */
async function openBoard(session: AppSession): Promise<void> {
  await element(session, ".sidebar-tree .tree-node");
  await session.click('button[data-file-drop-mode="board"]');
  await element(session, 'button[data-file-drop-mode="board"][aria-pressed="true"]');
}

const cardNames = (data: any, boardName: string, column: string): string[] =>
  (data?.boards ?? [])
    .find((b: any) => b.name === boardName && !b.archivedAt)
    ?.columns.find((c: any) => c.name === column)
    ?.cardOrder.map((c: any) => c.filePath.split("/").pop()) ?? [];

describe("boards", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("creates a Project board, adds and moves cards, renames and duplicates it, and restores it after a restart", async () => {
    const home = makeAppHome();
    const library = join(home.home, "Documents", "Velmar");
    const projectFolder = join(library, "Launch");
    mkdirSync(projectFolder, { recursive: true });
    writeFileSync(join(projectFolder, "Brief.md"), "# Brief\n");
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    const project = {
      id: "launch", name: "Launch", createdAt: "2026-01-01T00:00:00.000Z", folderPath: projectFolder,
      links: { groupIds: [], folderPaths: [], filePaths: [] },
    };
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: library,
        projectLayout: { version: 1, migrationStatus: "pending", projects: [project], fileGroups: [], disconnectedGroups: [], activeProjectIds: ["launch"] },
      },
    }));
    const start = async () => {
      const session = await AppSession.start(home.env);
      sessions.push(session);
      // The Project has no marked folder yet, so the library offers to organize.
      await dismissOrganize(session);
      return session;
    };
    let session = await start();

    // The Board button shows the Project's default board; in the board mode it opens the picker.
    await openBoard(session);
    await until(async () => (await session.execute("return document.querySelector('.board-title')?.textContent ?? null;")) === "Launch", "the Project's board");
    await element(session, '.board-column[aria-label="To Do"]');
    await session.click('button[data-file-drop-mode="board"]');
    await element(session, ".board-picker");
    expect(await session.execute("return [...document.querySelectorAll('.board-picker-entry')].map((e) => e.textContent);")).toEqual(["LaunchProject · Launch · Default"]);
    await clickText(session, ".board-picker", "New Project Board");
    expect(await session.execute("return document.querySelector('.board-name-dialog .dialog-message').textContent;")).toBe("Create an optional Board for Launch.");
    // A name another board of the Project has is refused.
    await typeInto(session, ".board-name-dialog input", "launch");
    await session.keys("Enter");
    await until(async () => (await session.execute("return document.querySelector('.board-name-dialog [role=alert]')?.textContent ?? null;")) === "That Project already has a Board with this name.", "the refusal");
    await session.execute("const f = document.querySelector('.board-name-dialog input'); f.select();");
    await session.keys("Sprint", "Enter");
    await until(() => savedData(home)?.boards?.some((b: any) => b.name === "Sprint" && b.role === "optional" && b.projectId === "launch"), "the new board saved");
    expect(savedData(home).activeBoardId).toBe(savedData(home).boards.find((b: any) => b.name === "Sprint").id);

    // Documents made in the To Do column become its cards.
    for (const name of ["Alpha", "Beta", "Gamma"]) {
      await session.execute(
        `const list = document.querySelector('.board-column[aria-label="To Do"] .board-cards'); const box = list.getBoundingClientRect();
         const at = { bubbles: true, clientX: box.left + 4, clientY: box.bottom - 3, button: 0 };
         list.dispatchEvent(new PointerEvent("pointerdown", at));`,
      );
      await typeInto(session, '.board-column[aria-label="To Do"] input[placeholder="File name..."]', name);
      await session.keys("Enter");
      await until(() => cardNames(savedData(home), "Sprint", "To Do").includes(`${name}.md`), `the card ${name}`);
    }
    expect(existsSync(join(projectFolder, "Gamma.md"))).toBe(true);
    expect(cardNames(savedData(home), "Sprint", "To Do")).toEqual(["Alpha.md", "Beta.md", "Gamma.md"]);

    // Within a column: Gamma dropped on Alpha's upper half goes first.
    const card = (name: string) => `.board-card[data-card-path="${join(projectFolder, name)}"]`;
    await drag(session, card("Gamma.md"), card("Alpha.md"), -8);
    await until(() => cardNames(savedData(home), "Sprint", "To Do")[0] === "Gamma.md", "Gamma first");
    expect(cardNames(savedData(home), "Sprint", "To Do")).toEqual(["Gamma.md", "Alpha.md", "Beta.md"]);
    // Between columns: Alpha into Doing.
    await drag(session, card("Alpha.md"), '.board-column[aria-label="Doing"] .board-cards');
    await until(() => cardNames(savedData(home), "Sprint", "Doing").includes("Alpha.md"), "Alpha in Doing");
    expect(cardNames(savedData(home), "Sprint", "To Do")).toEqual(["Gamma.md", "Beta.md"]);
    expect(await session.execute("return document.querySelector('.notice, .undo-toast, [role=status]:not(.loading-sign)')?.textContent ?? '';")).toContain("Moved board card");

    // Renamed, then duplicated with its cards.
    await session.click('button[aria-label="Board settings"]');
    await clickText(session, ".board-settings-menu", "Rename board…");
    await session.execute("const f = document.querySelector('.board-name-dialog input'); f.select();");
    await session.keys("Sprint 1");
    await clickText(session, ".board-name-dialog", "Rename board");
    await until(() => savedData(home)?.boards?.some((b: any) => b.name === "Sprint 1"), "the renamed board");
    await session.click('button[aria-label="Board settings"]');
    await clickText(session, ".board-settings-menu", "Duplicate board");
    await until(() => savedData(home)?.boards?.some((b: any) => b.name === "Sprint 1 copy"), "the copy");
    const saved = savedData(home);
    expect(cardNames(saved, "Sprint 1 copy", "Doing")).toEqual(["Alpha.md"]);
    expect(cardNames(saved, "Sprint 1 copy", "To Do")).toEqual(["Gamma.md", "Beta.md"]);
    expect(saved.activeBoardId).toBe(saved.boards.find((b: any) => b.name === "Sprint 1 copy").id);

    // After a restart the boards and the current board are as they were.
    await session.quit();
    sessions.splice(0);
    session = await start();
    await openBoard(session);
    await until(async () => (await session.execute("return document.querySelector('.board-title')?.textContent ?? null;")) === "Sprint 1 copy", "the copy current again");
    const shown: string[] = await session.execute(
      "return [...document.querySelectorAll('.board-column')].map((c) => c.getAttribute('aria-label') + ':' + [...c.querySelectorAll('.board-card-label')].map((l) => l.textContent).join(','));",
    );
    expect(shown).toEqual(["To Do:Gamma,Beta", "Doing:Alpha", "Done:"]);
    expect(savedData(home).boards).toEqual(saved.boards);
  });
  it("colours a card by its Folder, shows file icons without check boxes, and edits a task with its text selected", async () => {
    const { home, alpha, notes } = seedLibrary("board-look");
    const plan = join(alpha, "Plan.md");
    const idea = join(notes, "Idea.md");
    writeFileSync(plan, "---\ntasks:\n  - id: task-1\n    content: Call the printer\n    completed: false\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Plan\n\nthe plan\n");
    const state = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    state.data.projectLayout.fileGroups[0].color = "#e5484d";
    state.data.projectLayout.activeProjectIds = ["project-alpha"];
    const todo = { id: "board-alpha-todo", name: "To Do", filePaths: [idea, plan], taskRefs: [{ taskId: "task-1", filePath: plan }], cardOrder: [] };
    Object.assign(state.data, {
      appMode: "editor",
      activeBoardId: "board-alpha",
      boards: [{ id: "board-alpha", name: "Alpha", projectId: "project-alpha", role: "default", createdAt: "2026-01-01T00:00:00.000Z", columns: [todo, { id: "board-alpha-done", name: "Done", filePaths: [], taskRefs: [], cardOrder: [] }] }],
    });
    writeFileSync(appStatePath(home), JSON.stringify(state));
    const session = await AppSession.start(home.env);
    sessions.push(session);
    await openBoard(session);
    const card = (path: string) => `.board-card--file[data-card-path="${path}"]`;
    await element(session, card(idea));

    // The Folder's colour: a border, and a light tint of it; Plan (in no coloured Folder) stays plain.
    const look = (selector: string): Promise<{ border: string; background: string }> =>
      session.execute("const s = getComputedStyle(document.querySelector(arguments[0])); return { border: s.borderLeftColor + ' ' + s.borderLeftStyle, background: s.backgroundColor };", selector);
    expect(await look(card(idea))).toEqual({ border: "rgb(229, 72, 77) solid", background: "rgba(229, 72, 77, 0.125)" });
    expect((await look(card(plan))).border).not.toContain("rgb(229, 72, 77)");

    // Without check boxes, file cards carry the file icon instead.
    expect(await session.execute("return !!document.querySelector(arguments[0] + ' input[type=checkbox]') && !document.querySelector(arguments[0] + ' .board-card-icon');", card(idea))).toBe(true);
    await session.click('button[aria-label="Board settings"]');
    await clickText(session, ".board-settings-menu", "Show Checkboxes");
    await until(() => session.execute("return !!document.querySelector(arguments[0] + ' svg.board-card-icon');", card(idea)), "the file icon");
    expect(await session.execute("return document.querySelector(arguments[0] + ' input[type=checkbox]');", card(idea))).toBeNull();
    await until(() => savedData(home)?.showDoneCheckboxes === false, "Show Checkboxes off saved");

    // A double-click on the task selects its whole text, so typing replaces it.
    const task = '.board-card--task[data-task-id="task-1"]';
    await until(async () => (await session.execute("return document.querySelector(arguments[0] + ' .board-card-label')?.textContent ?? null;", task)) === "Call the printer", "the task card");
    const label = await element(session, `${task} .board-card-label`);
    await session.command("POST", "/actions", pointerActions([
      { type: "pointerMove", origin: { [ELEMENT]: label }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
      { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
    ]));
    await session.command("DELETE", "/actions");
    const field = `${task} textarea`;
    await element(session, field);
    expect(await session.execute("const f = document.querySelector(arguments[0]); return [f.value, f.selectionStart, f.selectionEnd, document.activeElement === f];", field)).toEqual([
      "Call the printer", 0, "Call the printer".length, true,
    ]);
    await session.keys("Ring the printer", "Enter");
    await until(() => /content: Ring the printer\n/.test(readFileSync(plan, "utf8")), "the edited task saved to Plan.md");
    expect(await session.execute("return document.querySelector(arguments[0]);", field)).toBeNull();
  }, 180_000);

  it("takes a task dragged from the side panel onto a column as a task card of its document", async () => {
    const { home, alpha } = seedLibrary("board-task");
    const plan = join(alpha, "Plan.md");
    writeFileSync(
      plan,
      "---\ntasks:\n  - id: task-1\n    content: Call the printer\n    completed: false\n    createdAt: 2026-03-01T10:00:00.000Z\n  - id: task-2\n    content: Book the hall\n    completed: false\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Plan\n\nthe plan\n",
    );
    const state = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    state.data.projectLayout.activeProjectIds = ["project-alpha"];
    const column = (id: string, name: string) => ({ id: `board-alpha-${id}`, name, filePaths: [], taskRefs: [], cardOrder: [] });
    Object.assign(state.data, {
      appMode: "editor",
      showRightPanel: true,
      rightTabOrder: ["tasks", "notes", "resources"],
      rightPanelTab: "tasks",
      activeBoardId: "board-alpha",
      boards: [{ id: "board-alpha", name: "Alpha", projectId: "project-alpha", role: "default", createdAt: "2026-01-01T00:00:00.000Z", columns: [column("todo", "To Do"), column("done", "Done")] }],
    });
    writeFileSync(appStatePath(home), JSON.stringify(state));
    const session = await AppSession.start(home.env);
    sessions.push(session);
    await openBoard(session);
    const row = '.side-panel [data-right-item-kind="tasks"][data-item-id="task-2"]';
    await element(session, row);
    await drag(session, row, '.board-column[aria-label="Done"] .board-cards');
    const doneTasks = () => savedData(home)?.boards?.find((b: any) => b.id === "board-alpha")?.columns.find((c: any) => c.name === "Done")?.taskRefs ?? [];
    await until(() => doneTasks().length === 1, "the task card saved in Done");
    expect(doneTasks()).toEqual([{ taskId: "task-2", filePath: plan }]);
    await element(session, '.board-column[aria-label="Done"] .board-card--task[data-task-id="task-2"]');
    expect(await session.execute("return document.querySelector('.undo-toast .undo-toast-message')?.textContent ?? '';")).toBe("Added task to Board");
  }, 180_000);
});
