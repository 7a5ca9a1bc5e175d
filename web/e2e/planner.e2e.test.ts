// The planner week in the real application: the Tracker file written, a task
// from the side panel planned on a day and dragged to other days, a document
// dragged to another place and into the next week, the first day of the week
// switched, and the same week shown after a restart.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, dragElement, makeAppHome, until, type AppHome } from "./app_session";

const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);
const WEEK = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

const PLAN = `---
tasks:
  - id: task-1
    content: Call the printer
    completed: false
    createdAt: 2026-03-01T10:00:00.000Z
---
# Plan

The week's plan.
`;

async function element(session: AppSession, selector: string): Promise<string> {
  return until(() => session.find(selector), selector);
}

/** Presses on one element, moves past the drag threshold and releases over another (offset from its centre). */
async function drag(session: AppSession, from: string, to: string, dy = 0): Promise<void> {
  const source = await element(session, from);
  const target = await element(session, to);
  await dragElement(session, source, target, dy);
}

/** The app opens in its saved mode, the planner: its week is shown once the saved state is in place. */
async function plannerShown(session: AppSession): Promise<void> {
  await element(session, 'button[data-file-drop-mode="planner"][aria-pressed="true"]');
  await element(session, '[data-planner-day="Monday"]');
}

const dayOf = (data: any, key: string | null, day: string) => (key === null ? data?.plannerAssignments : data?.weeklyPlannerData?.[key])?.find((d: any) => d.day === day);

async function clickMenuItem(session: AppSession, menu: string, label: string): Promise<void> {
  await until(
    () =>
      session.execute(
        `const item = [...document.querySelectorAll(arguments[0] + " button")].find((b) => b.textContent.startsWith(arguments[1]));
         if (!item) return false; item.click(); return true;`,
        menu,
        label,
      ),
    `the entry ${label}`,
  );
}

// One app through the steps below, each going on from where the last one
// left the planner; the last step restarts it.
describe("planner week", () => {
  const home = makeAppHome();
  const library = join(home.home, "Documents", "Velmar");
  const plan = join(library, "Plan.md");
  const other = join(library, "Other.md");
  let session: AppSession;
  const start = async () => {
    session = await AppSession.start(home.env, [plan]);
    await plannerShown(session);
  };

  beforeAll(async () => {
    mkdirSync(library, { recursive: true });
    writeFileSync(plan, PLAN);
    writeFileSync(other, "# Other\n");
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: library,
        projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
        appMode: "planner",
        plannerDropDefault: "once",
        calendarMode: false,
        firstDay: "Monday",
        plannerAssignments: WEEK.map((day) => ({ day, filePaths: day === "Monday" ? [plan, other] : [], plannerTasks: [], boardColumns: [] })),
      },
    }));
    await start();
  }, 120_000);
  afterAll(async () => session?.quit());

  // First, while no drag's undo toast lies over the module bar.
  it("writes a habit named and ticked in the Tracker to Tracker.md in the library folder", async () => {
    await session.click(".planner-module-bar");
    await clickMenuItem(session, ".planner-tracker", "Add habit");
    const name = await element(session, ".planner-habit-name");
    await session.command("POST", `/element/${name}/value`, { text: "Stretch" });
    await session.click('.planner-tracker input[aria-label$="on Tuesday"]');
    const tracker = join(library, "Tracker.md");
    await until(() => existsSync(tracker) && readFileSync(tracker, "utf8").includes('"Stretch"') && readFileSync(tracker, "utf8").includes('"Tuesday":true'), "Tracker.md written");
    expect(readFileSync(tracker, "utf8")).toMatch(/^---\n\{"habits":\[\{"id":"habit-\d+","name":"Stretch","checked":\{"Tuesday":true\}\}\]\}\n---\n\n$/);
  });

  it("plans a task dragged from the side panel on a day, and moves it on to another day", async () => {
    await session.click(".side-panel-header-hint");
    await element(session, '[data-item-id="task-1"]');
    await drag(session, '[data-item-id="task-1"]', '[data-planner-day="Wednesday"]');
    await until(() => dayOf(savedData(home), null, "Wednesday")?.plannerTasks?.length === 1, "the task planned on Wednesday");
    expect(dayOf(savedData(home), null, "Wednesday").plannerTasks).toEqual([{ taskId: "task-1", filePath: plan }]);
    expect(await session.execute(`return document.querySelector('[data-planner-day="Wednesday"] .planner-task-text').textContent;`)).toBe("Call the printer");

    await drag(session, '[data-planner-day="Wednesday"] [data-task-id="task-1"]', '[data-planner-day="Friday"]');
    await until(() => dayOf(savedData(home), null, "Friday")?.plannerTasks?.length === 1, "the task moved to Friday");
    expect(dayOf(savedData(home), null, "Wednesday").plannerTasks).toEqual([]);
  });

  it("puts a document dropped above the first one of its day in the first place", async () => {
    await drag(session, `[data-planner-day="Monday"] [data-file-path="${other}"]`, `[data-planner-day="Monday"] [data-file-path="${plan}"]`, -6);
    await until(() => dayOf(savedData(home), null, "Monday")?.filePaths?.[0] === other, "the new order on Monday");
    expect(dayOf(savedData(home), null, "Monday").filePaths).toEqual([other, plan]);
  });

  it("keeps the plan in this calendar week, and drags a document into next week's Tuesday with two weeks shown", async () => {
    await session.click('button[aria-label="Planner settings"]');
    await clickMenuItem(session, ".planner-settings-menu", "Calendar");
    await clickMenuItem(session, ".planner-settings-menu", "Two Weeks");
    await until(() => Object.keys(savedData(home)?.weeklyPlannerData ?? {}).length === 1 && savedData(home).calendarMode === true, "the current week stored");
    const thisWeek = Object.keys(savedData(home).weeklyPlannerData)[0]!;
    expect(new Date(`${thisWeek}T12:00:00Z`).getUTCDay()).toBe(1);
    await session.keys("Escape");
    await drag(session, `[data-planner-week="0"][data-planner-day="Monday"] [data-file-path="${plan}"]`, '[data-planner-week="1"][data-planner-day="Tuesday"]');
    const nextWeek = new Date(Date.parse(`${thisWeek}T12:00:00Z`) + 7 * 86_400_000).toISOString().slice(0, 10);
    await until(() => dayOf(savedData(home), nextWeek, "Tuesday")?.filePaths?.includes(plan), "the document in next week's Tuesday");
    expect(dayOf(savedData(home), thisWeek, "Monday").filePaths).toEqual([other]);
    expect(dayOf(savedData(home), thisWeek, "Friday").plannerTasks).toEqual([{ taskId: "task-1", filePath: plan }]);
  });

  it("re-keys the weeks on Sundays for Sunday as the first day, every planned item staying on its date", async () => {
    await session.click('button[aria-label="Planner settings"]');
    await clickMenuItem(session, '.planner-settings-menu [aria-label="First Day"]', "Sunday");
    await until(() => savedData(home)?.firstDay === "Sunday", "the new first day saved");
    const weeks = savedData(home).weeklyPlannerData;
    for (const key of Object.keys(weeks)) expect(new Date(`${key}T12:00:00Z`).getUTCDay()).toBe(0);
    const planned = Object.values(weeks).flatMap((week: any) => week.flatMap((d: any) => [...d.filePaths, ...d.plannerTasks.map((t: any) => t.taskId)]));
    expect(planned.sort()).toEqual([other, plan, "task-1"].sort());
    await session.keys("Escape");
  });

  it("shows the same weeks after a restart", async () => {
    const before = savedData(home);
    await session.quit();
    await start();
    await element(session, '[data-planner-week="1"][data-planner-day="Tuesday"] [data-file-path]');
    const shown: string[] = await session.execute(
      `return [...document.querySelectorAll('[data-planner-day]')].map((d) => d.dataset.plannerWeek + ":" + d.dataset.plannerDay + ":" + [...d.querySelectorAll('[data-file-path], [data-task-id]')].map((i) => i.dataset.filePath ?? i.dataset.taskId).join(","));`,
    );
    expect(shown[0]).toBe("0:Sunday:");
    expect(shown).toContain(`0:Friday:task-1`);
    expect(shown).toContain(`1:Tuesday:${plan}`);
    expect(savedData(home).weeklyPlannerData).toEqual(before.weeklyPlannerData);
  });
});
