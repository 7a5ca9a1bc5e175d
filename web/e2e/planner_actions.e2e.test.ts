// The planner and boards acting in the real application: the arrow keys
// select days and items and Enter opens the selected one, Clear notepad is
// taken back with Ctrl+Z, text selected in the notepad's editor moves into a
// task, a document made in a board column lands in the Project's Folder under
// a free name, and an empty Folder board is archived.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { appStatePath, savedData, seedLibrary } from "./layout_library";

const WEEK = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
// Generous: several apps start and work at once on a loaded machine.
const WAIT = 30_000;
// Starting the app while others start and build on a loaded machine takes longest.
const START_WAIT = 60_000;
const columns = (id: string) =>
  [["todo", "To Do"], ["doing", "Doing"], ["done", "Done"]].map(([suffix, name]) => ({ id: `${id}-${suffix}`, name, filePaths: [], taskRefs: [], cardOrder: [] }));
const nextDay = (iso: string) => new Date(Date.parse(`${iso}T12:00:00Z`) + 86_400_000).toISOString().slice(0, 10);

/** Whether an element matches, asked in the page (a WebDriver element search can fail while the page re-renders). */
const present = (session: AppSession, selector: string): Promise<boolean> => session.execute("return document.querySelector(arguments[0]) !== null;", selector);

/** The selected day's date and the selected item's document, as the planner marks them. */
const selection = (session: AppSession): Promise<{ iso: string | null; item: string | null }> =>
  session.execute(
    `return { iso: document.querySelector(".planner-day--selected")?.dataset.iso ?? null,
              item: document.querySelector(".planner-view--focused [data-planner-item][data-selected]")?.dataset.filePath ?? null };`,
  );

async function selected(session: AppSession, iso: string, item: string | null): Promise<void> {
  await until(async () => {
    const now = await selection(session);
    return now.iso === iso && now.item === item;
  }, `${iso} selected with ${item ?? "no item"}`, WAIT);
}

describe("planner actions", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("selects days and items by keyboard, undoes Clear notepad, makes a document in a board column and archives an empty Folder board", async () => {
    const library = seedLibrary("planner-actions");
    const { home, alpha, notes } = library;
    const plan = join(alpha, "Plan.md");
    const idea = join(notes, "Idea.md");
    const state = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    state.data.projectLayout.activeProjectIds = ["project-alpha"];
    Object.assign(state.data, {
      appMode: "editor",
      calendarMode: false,
      firstDay: "Monday",
      showTracker: true,
      plannerModules: [{ id: "notes", kind: "notes" }],
      // Both documents sit on every day, so whatever today is its column holds them.
      plannerAssignments: WEEK.map((day) => ({ day, filePaths: [plan, idea], plannerTasks: [], boardColumns: [] })),
      boards: [{ id: "board-notes", name: "Notes", groupId: "group-notes", role: "linked-group", createdAt: "2026-01-01T00:00:00.000Z", columns: columns("board-notes") }],
    });
    writeFileSync(appStatePath(home), JSON.stringify(state));
    const session = await AppSession.start(home.env);
    sessions.push(session);

    await until(() => present(session, ".sidebar-tree .tree-node"), "the library in the sidebar", START_WAIT);
    // Once loaded, the Folder board without cards is archived.
    await until(() => typeof savedData(home)?.boards?.find((b: { id: string }) => b.id === "board-notes")?.archivedAt === "string", "the empty Folder board archived", WAIT);

    await session.click('button[data-file-drop-mode="planner"]');
    await until(() => present(session, ".planner-day--today"), "the planner", WAIT);
    await session.execute("document.activeElement?.blur();");
    const today: string = await session.execute("return document.querySelector('.planner-day--today').dataset.iso;");

    // The first arrow selects today; Down and Up step through its items, clamped.
    await session.keys("Down");
    await selected(session, today, plan);
    await session.keys("Down");
    await selected(session, today, idea);
    await session.keys("Down");
    await selected(session, today, idea);
    await session.keys("Up");
    await selected(session, today, plan);
    // Right goes to tomorrow (into the next week after the last day), Left back, each without an item.
    await session.keys("Right");
    await selected(session, nextDay(today), null);
    await session.keys("Left");
    await selected(session, today, null);
    // Enter presses the selected item: Idea becomes the current document.
    await session.keys("Down", "Down", "Enter");
    await until(() => present(session, `.planner-day--today .planner-item--active[data-file-path="${idea}"]`), "Idea current", WAIT);

    // The notepad is the Markdown editor. Clear notepad, then Ctrl+Z: the text is back and saved to the Tracker.
    const pad = ".planner-module--notes .planner-notepad-text .ProseMirror";
    const padText = (): Promise<string | null> => session.execute("return document.querySelector(arguments[0])?.textContent ?? null;", pad);
    await until(() => present(session, pad), "the notepad's editor", WAIT);
    expect(await session.execute("return document.querySelector('.planner-module--notes textarea');")).toBeNull();
    const field = await until(() => session.find(pad).catch(() => null), "the notepad field", WAIT);
    await session.command("POST", `/element/${field}/value`, { text: "Buy seeds" });
    const tracker = join(library.dir, "Tracker.md");
    await until(() => existsSync(tracker) && readFileSync(tracker, "utf8").includes("Buy seeds"), "the notepad saved", WAIT);
    await session.execute("[...document.querySelectorAll('.planner-module--notes button')].find((b) => b.textContent.trim() === 'Clear notepad').click();");
    await until(async () => (await padText()) === "", "the notepad cleared", WAIT);
    expect(await session.execute("return document.querySelector('.undo-toast-message')?.textContent ?? null;")).toBe("Cleared notepad");
    await until(() => !readFileSync(tracker, "utf8").includes("Buy seeds"), "the cleared notepad saved", WAIT);
    await session.execute("document.activeElement?.blur();");
    await session.keys("Control+z");
    await until(async () => (await padText()) === "Buy seeds", "the notepad back", WAIT);
    await until(() => readFileSync(tracker, "utf8").includes("Buy seeds"), "the restored notepad saved", WAIT);

    // "seeds" selected in the editor and moved into the current document (Idea) as a task: the key 2 picks "Move to Task".
    await until(
      () =>
        session.execute(
          `const text = [...document.querySelectorAll(arguments[0] + " p")].map((p) => p.firstChild).find((node) => node?.textContent === "Buy seeds");
           if (!text) return false;
           text.parentElement.closest(".ProseMirror").focus();
           const range = document.createRange(); range.setStart(text, 4); range.setEnd(text, 9);
           const selection = getSelection(); selection.removeAllRanges(); selection.addRange(range);
           text.parentElement.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 200, clientY: 200, button: 2 }));
           return document.querySelector('[aria-label="Notepad selection"]') !== null;`,
          pad,
        ),
      "the notepad's selection menu",
      WAIT,
    );
    await session.keys("2");
    await until(() => /content: seeds\n/.test(readFileSync(idea, "utf8")), "the task saved to Idea.md", WAIT);
    await until(async () => (await padText())?.trim() === "Buy", "seeds out of the notepad", WAIT);
    await until(() => !readFileSync(tracker, "utf8").includes("seeds"), "the notepad without seeds saved", WAIT);

    // A document made in the Project board's column goes into the Folder holding the current
    // document, under a free name, and its card and Folder entry follow.
    await session.click('button[data-file-drop-mode="board"]');
    await until(async () => (await session.execute("return document.querySelector('.board-title')?.textContent ?? null;")) === "Alpha", "Alpha's board", WAIT);
    await session.execute(
      `const list = document.querySelector('.board-column[aria-label="To Do"] .board-cards'); const box = list.getBoundingClientRect();
       list.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: box.left + 4, clientY: box.bottom - 3, button: 0 }));`,
    );
    const name = await until(() => session.find('.board-column[aria-label="To Do"] input[placeholder="File name..."]').catch(() => null), "the new-file row", WAIT);
    await session.command("POST", `/element/${name}/value`, { text: "Idea" });
    await session.keys("Enter");
    const made = join(notes, "Idea-2.md");
    await until(() => existsSync(made), "Idea-2.md in the Notes Folder", WAIT);
    const board = () => savedData(home)?.boards?.find((b: { projectId?: string; role?: string }) => b.projectId === "project-alpha" && b.role === "default");
    await until(() => board()?.columns[0].cardOrder.some((card: { filePath: string }) => card.filePath === made), "the new card saved", WAIT);
    await until(() => savedData(home)?.projectLayout?.fileGroups?.[0]?.filePaths?.includes(made), "the Folder listing it", WAIT);
    expect(savedData(home).projectLayout.fileGroups[0].filePaths).toEqual([idea, made]);
  }, 240_000);
});
