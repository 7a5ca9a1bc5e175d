// The planner's other views in the real application: the Inbox module lists
// the Inbox folder and makes a new Inbox file, a day's menu plans a Project
// and the planned Project's own menu plans it elsewhere and takes it off,
// a day lights up while a sidebar document is dragged over it, and the
// three-day view edits the chosen document in its editor window.
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, pointerActions, until, type AppHome } from "./app_session";

const WEEK = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
// Generous: several apps start and work at once on a loaded machine.
const WAIT = 30_000;
const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);
const dayOf = (data: any, day: string) => data?.plannerAssignments?.find((d: any) => d.day === day);

function write(path: string, text: string): void {
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, text);
}

/** Whether an element matches, asked in the page (a WebDriver element search can fail while the page re-renders). */
const present = (session: AppSession, selector: string): Promise<boolean> => session.execute("return document.querySelector(arguments[0]) !== null;", selector);

/** The element's WebDriver id once it is there; a search that fails while the page re-renders is asked again. */
const elementOf = (session: AppSession, selector: string): Promise<string> =>
  until(() => session.find(selector).catch(() => null), selector, WAIT);

/** Right-clicks an element, as the page's own menus expect. */
async function rightClick(session: AppSession, selector: string): Promise<void> {
  await until(() => present(session, selector), selector, WAIT);
  await session.execute(
    `const target = document.querySelector(arguments[0]); const box = target.getBoundingClientRect();
     target.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
    selector,
  );
}

/** A point inside an element: `left` px from its left edge (its middle when not given), halfway down its first 40 px. */
async function pointOf(session: AppSession, selector: string, left?: number): Promise<{ x: number; y: number }> {
  await until(() => present(session, selector), selector, WAIT);
  return session.execute(
    `const box = document.querySelector(arguments[0]).getBoundingClientRect();
     return { x: Math.round(box.left + (arguments[1] ?? box.width / 2)), y: Math.round(box.top + Math.min(box.height, 40) / 2) };`,
    selector,
    left ?? null,
  );
}

/**
 * Clicks an element once nothing covers its middle (on a loaded machine the
 * page may still be settling after a drag); the wait names what covers it.
 */
async function clickUncovered(session: AppSession, selector: string): Promise<void> {
  let cover = "";
  const uncovered = until(async () => {
    cover = await session.execute(
      `const target = document.querySelector(arguments[0]); if (!target) return "nothing yet";
       const box = target.getBoundingClientRect(); const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return top && (top === target || target.contains(top)) ? "" : (top ? top.outerHTML.slice(0, 120) : "nothing");`,
      selector,
    );
    return cover === "";
  }, `${selector} uncovered`, WAIT);
  await uncovered.catch((error: Error) => {
    throw new Error(`${error.message}; covered by ${cover}`);
  });
  await session.click(selector);
}

/** Clicks the open menu's entry with that label. */
async function chooseEntry(session: AppSession, label: string): Promise<void> {
  const entry = `[...document.querySelectorAll(".context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === arguments[0])`;
  await until(async () => (await session.execute(`return (${entry}) ?? null;`, label)) !== null, `the menu entry ${label}`, WAIT);
  await session.execute(`(${entry}).click();`, label);
}

describe("planner views", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("lists and adds Inbox files, plans a Project from a day's menu and from its own, lights a day under a sidebar drag and edits in the three-day view", async () => {
    const home = makeAppHome();
    const library = join(realpathSync(home.home), "Documents", "Velmar");
    const plan = join(library, "Plan.md");
    const notes = join(library, "Notes.md");
    const inboxed = join(library, "Inbox", "Call back.md");
    const garden = join(library, "Garden -- Project");
    write(plan, "# Plan\n\nThe week's plan.\n");
    write(notes, "# Notes\n");
    write(inboxed, "# Call back\n");
    write(join(garden, ".velmar-project.json"), `${JSON.stringify({ schemaVersion: 1, kind: "project", id: "p-1" }, null, 2)}\n`);
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: library,
        projectLayout: {
          version: 1,
          migrationStatus: "organized",
          projects: [{ id: "p-1", name: "Garden", createdAt: "2026-01-01T00:00:00.000Z", folderPath: garden }],
          fileGroups: [],
          disconnectedGroups: [],
          activeProjectIds: [],
        },
        appMode: "editor",
        plannerDropDefault: "once",
        calendarMode: false,
        firstDay: "Monday",
        showTracker: true,
        plannerModules: [{ id: "inbox", kind: "inbox" }],
        // The plan sits on every day, so the three-day view shows it whatever today is.
        plannerAssignments: WEEK.map((day) => ({ day, filePaths: [plan], plannerTasks: [], boardColumns: [] })),
      },
    }));
    const session = await AppSession.start(home.env);
    sessions.push(session);
    // Starting the app while others start on a loaded machine takes longest.
    await until(() => present(session, `.tree-node[data-tree-path="${notes}"]`), "the library in the sidebar", 2 * WAIT);
    await session.click('button[data-file-drop-mode="planner"]');
    await until(() => present(session, '[data-planner-day="Monday"]'), "the planner", WAIT);

    // The Inbox module lists the Inbox folder's document, and its new-file row makes another there.
    await until(() => present(session, `.planner-module--inbox [data-tray-path="${inboxed}"]`), "the Inbox row", WAIT);
    expect(await session.execute(`return document.querySelector('.planner-module--inbox [data-tray-path="${inboxed}"]').textContent;`)).toBe("Call back");
    await session.click('.planner-module--inbox button[aria-label="New Inbox file"]');
    const field = await elementOf(session, '.planner-module--inbox input[aria-label="New Inbox file"]');
    await session.command("POST", `/element/${field}/value`, { text: "Errand" });
    await session.keys("Enter");
    const errand = join(library, "Inbox", "Errand.md");
    await until(() => existsSync(errand), "Errand.md in the Inbox folder", WAIT);
    await until(() => present(session, `.planner-module--inbox [data-tray-path="${errand}"]`), "the new Inbox row", WAIT);
    await until(async () => !(await present(session, '.planner-module--inbox input[aria-label="New Inbox file"]')), "the new-file row to close", WAIT);

    // Tuesday's menu plans the Project there.
    await rightClick(session, '[data-planner-day="Tuesday"] .planner-day-header');
    await chooseEntry(session, "Add Project");
    await chooseEntry(session, "Garden");
    await until(() => dayOf(savedData(home), "Tuesday")?.collections?.length === 1, "the Project planned on Tuesday", WAIT);
    expect(dayOf(savedData(home), "Tuesday").collections).toEqual([{ id: expect.stringMatching(/^planner-collection-[0-9a-f-]{36}$/), kind: "project", targetId: "p-1" }]);
    await until(() => present(session, '[data-planner-day="Tuesday"] [data-collection-id]'), "the Project on Tuesday", WAIT);
    await until(async () => !(await present(session, ".context-menu-item")), "the menu to close", WAIT);

    // The planned Project's own menu plans it on another day too, and takes it off every day.
    await rightClick(session, '[data-planner-day="Tuesday"] [data-collection-id] .planner-collection-name');
    await until(() => present(session, '[role="menu"][aria-label="Add Garden to Planner"]'), "the Project's menu", WAIT);
    await chooseEntry(session, "Thursday");
    await until(() => dayOf(savedData(home), "Thursday")?.collections?.some((c: any) => c.targetId === "p-1"), "the Project planned on Thursday", WAIT);
    await until(() => present(session, '[data-planner-day="Thursday"] [data-collection-id]'), "the Project on Thursday", WAIT);
    await until(async () => !(await present(session, ".context-menu-item")), "the menu to close", WAIT);
    await rightClick(session, '[data-planner-day="Thursday"] [data-collection-id] .planner-collection-name');
    await chooseEntry(session, "Remove from All Days");
    await until(() => WEEK.every((day) => (dayOf(savedData(home), day)?.collections ?? []).length === 0), "the Project off every day", WAIT);
    await until(async () => !(await present(session, "[data-collection-id]")), "no Project shown", WAIT);

    // A document dragged from the sidebar lights the day under it, and the release plans it there.
    const from = await pointOf(session, `.tree-node[data-tree-path="${notes}"]`, 20);
    const to = await pointOf(session, '[data-planner-day="Wednesday"]');
    await session.command("POST", "/actions", pointerActions([
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "viewport", x: from.x, y: from.y + 12, duration: 50 },
      { type: "pointerMove", origin: "viewport", x: to.x, y: to.y, duration: 100 },
    ]));
    await until(() => present(session, '[data-planner-day="Wednesday"].planner-day--drag-over'), "Wednesday lit under the drag", WAIT);
    const lit: string[] = await session.execute("return [...document.querySelectorAll('.planner-day--drag-over')].map((d) => d.dataset.plannerDay);");
    expect(lit).toEqual(["Wednesday"]);
    await session.command("POST", "/actions", pointerActions([{ type: "pointerUp", button: 0 }]));
    await session.command("DELETE", "/actions");
    await until(() => dayOf(savedData(home), "Wednesday")?.filePaths?.includes(notes), "Notes planned on Wednesday", WAIT);
    expect(await present(session, ".planner-day--drag-over")).toBe(false);

    // The three-day view: today and the next two days beside the editor window, which edits the chosen document.
    await clickUncovered(session, 'button[aria-label="Three-day view with editor"]');
    await until(() => present(session, ".planner-editor-window"), "the editor window", WAIT);
    const columns: { iso: string; today: boolean }[] = await session.execute(
      "return [...document.querySelectorAll('.planner-days [data-planner-day]')].map((d) => ({ iso: d.dataset.iso, today: d.classList.contains('planner-day--today') }));",
    );
    expect(columns.map((c) => c.today)).toEqual([true, false, false]);
    const day = (offset: number) => new Date(Date.parse(`${columns[0]!.iso}T12:00:00Z`) + offset * 86_400_000).toISOString().slice(0, 10);
    expect(columns.map((c) => c.iso)).toEqual([day(0), day(1), day(2)]);
    await until(() => savedData(home)?.plannerThreeDayView === true, "the three-day view saved", WAIT);

    await session.click(`[data-iso="${day(0)}"] [data-file-path="${plan}"]`);
    await until(
      () => session.execute("return document.querySelector('.planner-editor-window .ProseMirror')?.textContent.includes(\"The week's plan.\") ?? false;"),
      "the plan in the editor window",
      WAIT,
    );
    const editor = await elementOf(session, ".planner-editor-window .ProseMirror");
    await session.command("POST", `/element/${editor}/value`, { text: " Water the beans." });
    await until(() => readFileSync(plan, "utf8").includes("Water the beans."), "the edit saved to Plan.md", WAIT);

    await session.click('button[aria-label="Back to week view"]');
    await until(async () => !(await present(session, ".planner-editor-window")), "the editor window to close", WAIT);
    expect(await session.execute("return document.querySelectorAll('.planner-days [data-planner-day]').length;")).toBe(7);
  }, 240_000);
});
