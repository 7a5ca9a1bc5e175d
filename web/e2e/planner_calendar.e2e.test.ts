// The planner with the user's calendar in the real application: a private
// data server (its own bus and folders, with the local calendar "Fixture
// Calendar") holds an event that the hour grid shows; dragging it to
// another time and drawing a new event in the grid reach the calendar, as a
// calendar client of its own reads it. A document dragged from the sidebar
// onto a day is planned there.
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, clickText, elementWithText, makeAppHome, openSettingsTab, pointerActions, repoRoot, SETTINGS_DIALOG, until } from "./app_session";
import { FIXTURE_CALENDAR, startDataServer } from "./data_server";

const run = promisify(execFile);
const probe = join(repoRoot, "build/test/velmar-calendar-probe");
const WEEK = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const FIRST_HOUR = 8;

interface ProbedEvent {
  uid: string;
  summary: string;
  start: string;
  end: string;
}

async function probed(env: Record<string, string>): Promise<ProbedEvent[]> {
  const { stdout } = await run(probe, ["list"], { env: { ...process.env, ...env }, timeout: 40000 });
  return JSON.parse(stdout) as ProbedEvent[];
}

/** The viewport point at a time of a day's hour grid, a few pixels below the hour line. */
async function gridPoint(session: AppSession, iso: string, hour: number): Promise<{ x: number; y: number }> {
  return session.execute(
    `const grid = document.querySelector('[data-hour-grid][data-iso="' + arguments[0] + '"]');
     grid.scrollIntoView({ block: "nearest" });
     const box = grid.getBoundingClientRect();
     const row = Number(grid.dataset.rowPx), first = Number(grid.dataset.firstHour);
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + (arguments[1] - first) * row + 3) };`,
    iso,
    hour,
  );
}

async function pointer(session: AppSession, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  await session.command("POST", "/actions", pointerActions([
    { type: "pointerMove", origin: "viewport", x: from.x, y: from.y },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: from.x, y: from.y + 12, duration: 50 },
    { type: "pointerMove", origin: "viewport", x: to.x, y: to.y, duration: 100 },
    { type: "pointerUp", button: 0 },
  ]));
  await session.command("DELETE", "/actions");
}

describe("planner calendar events", () => {
  const cleanups: (() => Promise<void> | void)[] = [];
  afterEach(async () => {
    for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  });

  /** A library shown in the planner, with today's "Fixture standup" at 10:00 in the user's calendar (each day from today with `repeat`). */
  async function startPlanner(access: "authorized" | "not asked", events: "on" | "off" = "on", repeat = "") {
    const home = makeAppHome();
    const server = await startDataServer(home, { "fixture-calendar": FIXTURE_CALENDAR }, { TZ: "UTC" });
    cleanups.push(() => void server.daemon.kill("SIGTERM"));
    const today = new Date().toISOString().slice(0, 10);
    const compact = today.replaceAll("-", "");
    await run(probe, ["add", `BEGIN:VEVENT\r\nUID:fixture-standup\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:${compact}T100000Z\r\nDTEND:${compact}T110000Z\r\n${repeat}SUMMARY:Fixture standup\r\nEND:VEVENT\r\n`], {
      env: { ...process.env, ...server.env },
      timeout: 40000,
    });

    const library = join(home.home, "Documents", "Velmar");
    mkdirSync(library, { recursive: true });
    const plan = join(library, "Plan.md");
    writeFileSync(plan, "# Plan\n");
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    if (access === "authorized") writeFileSync(join(config, "service-access.json"), `${JSON.stringify({ calendar: "authorized" })}\n`);
    writeFileSync(join(config, "appstate.json"), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: library,
        projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
        appMode: "planner",
        firstDay: "Monday",
        calendarTimezone: "UTC",
        calendarEnabled: events === "on",
        showHourView: true,
        plannerHourAutoFit: false,
        plannerHourStart: FIRST_HOUR,
        plannerHourEnd: 16,
        plannerDropDefault: "once",
        plannerAssignments: WEEK.map((day) => ({ day, filePaths: [], plannerTasks: [], boardColumns: [] })),
      },
    }));
    const session = await AppSession.start(server.env, [plan]);
    cleanups.push(() => session.quit());
    return { server, today, compact, config, plan, session };
  }

  const standup = '[data-event-id$="fixture-standup"]';

  /** Connects the calendar from Settings as a user does, leaving Settings open. */
  async function connectInSettings(session: AppSession) {
    await openSettingsTab(session, "Calendar");
    await clickText(session, `${SETTINGS_DIALOG} button`, "Connect Calendar");
    await clickText(session, ".service-access-dialog button", "Allow");
    await until(() => elementWithText(session, `${SETTINGS_DIALOG} *`, "Connected to Calendar"), "Settings to show the calendar connected");
  }

  it("shows the calendar's event in the hour grid, moves it to another time and creates a new one there", async () => {
    const { server, today, compact, config, plan, session } = await startPlanner("authorized");

    // The calendar's event sits in today's grid at its time.
    await until(() => session.find(`[data-hour-grid][data-iso="${today}"] ${standup}`), "the calendar's event in the hour grid", 40000);
    expect(await session.execute(`return document.querySelector(arguments[0]).title;`, standup)).toBe("Fixture standup (10:00 AM - 11:00 AM)");

    // Dragged to noon, it keeps its hour.
    const from = await gridPoint(session, today, 10);
    await pointer(session, { x: from.x, y: from.y + 4 }, await gridPoint(session, today, 12));
    const moved = await until(async () => (await probed(server.env)).find((e) => e.summary === "Fixture standup" && e.start === `${compact}T120000Z`), "the moved event in the calendar", 30000);
    expect(moved.end).toBe(`${compact}T130000Z`);

    // A range drawn from 13:00 to 14:00 opens New Event; the event made there reaches the calendar.
    await pointer(session, await gridPoint(session, today, 13), await gridPoint(session, today, 14));
    await until(() => session.find('[role="dialog"][aria-label="New Event"]'), "the New Event popover");
    expect(await session.execute(`return [...document.querySelectorAll('.planner-event-times input')].map((i) => i.value);`)).toEqual(["13:00", "14:00"]);
    await session.keys("Planner review");
    await session.execute(`[...document.querySelectorAll('.planner-event-actions button')].find((b) => b.textContent === "Create").click();`);
    const created = await until(async () => (await probed(server.env)).find((e) => e.summary === "Planner review"), "the new event in the calendar", 30000);
    expect([created.start, created.end]).toEqual([`${compact}T130000Z`, `${compact}T140000Z`]);
    await until(() => session.execute(`return [...document.querySelectorAll('.planner-hour-event')].some((e) => e.textContent === "Planner review");`), "the new event in the grid");

    // A document dragged from the sidebar onto Thursday is planned there.
    const rowPoint = await session.execute(
      `const row = document.querySelector('.tree-node[data-tree-path="' + arguments[0] + '"]'); const box = row.getBoundingClientRect();
       return { x: Math.round(box.left + 20), y: Math.round(box.top + box.height / 2) };`,
      plan,
    );
    const thursday = await session.execute(
      `const day = document.querySelector('[data-planner-day="Thursday"].planner-day--top'); const box = day.getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + 10) };`,
    );
    await pointer(session, rowPoint, thursday);
    const saved = () => JSON.parse(readFileSync(join(config, "appstate.json"), "utf8")).data;
    await until(() => saved().plannerAssignments?.find((d: any) => d.day === "Thursday")?.filePaths?.includes(plan), "the document planned on Thursday", 20000);
    await until(() => session.find(`[data-planner-day="Thursday"] [data-file-path="${plan}"]`), "the document shown on Thursday");
  }, 240000);

  // One occurrence of a daily standup dragged to noon is at noon when the
  // application next starts, and can be dragged on from there; the other
  // days keep their time.
  it("moves one occurrence of a repeating event and leaves the others", async () => {
    const { server, today, compact, plan, session } = await startPlanner("authorized", "on", "RRULE:FREQ=DAILY;COUNT=7\r\n");
    await until(() => session.find(`[data-hour-grid][data-iso="${today}"] ${standup}`), "today's standup in the hour grid", 40000);
    const from = await gridPoint(session, today, 10);
    await pointer(session, { x: from.x, y: from.y + 4 }, await gridPoint(session, today, 12));
    await until(async () => (await probed(server.env)).some((e) => e.summary === "Fixture standup" && e.start === `${compact}T120000Z`), "the moved occurrence in the calendar", 30000);
    await session.quit();

    const again = await AppSession.start(server.env, [plan]);
    cleanups.push(() => again.quit());
    const todays = `[data-hour-grid][data-iso="${today}"] ${standup}`;
    await until(() => again.find(todays), "today's standup after the restart", 40000);
    expect(await again.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.title);`, todays)).toEqual(["Fixture standup (12:00 PM - 1:00 PM)"]);
    const tomorrow = new Date(Date.parse(`${today}T00:00:00Z`) + 86400000).toISOString().slice(0, 10);
    const tomorrows = await again.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.title);`, `[data-hour-grid][data-iso="${tomorrow}"] ${standup}`);
    // Tomorrow is in the week shown unless today ends it.
    if ((await again.execute(`return !!document.querySelector('[data-hour-grid][data-iso="' + arguments[0] + '"]');`, tomorrow)) === true)
      expect(tomorrows).toEqual(["Fixture standup (10:00 AM - 11:00 AM)"]);

    const noon = await gridPoint(again, today, 12);
    await pointer(again, { x: noon.x, y: noon.y + 4 }, await gridPoint(again, today, 14));
    await until(async () => (await probed(server.env)).some((e) => e.summary === "Fixture standup" && e.start === `${compact}T140000Z`), "the occurrence moved again in the calendar", 30000);
    await until(async () => (await again.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.title);`, todays)).join() === "Fixture standup (2:00 PM - 3:00 PM)", "today's standup at 2 PM");
  }, 240000);

  it("shows the calendar's events as soon as access is allowed in Settings, without a reload", async () => {
    const { today, session } = await startPlanner("not asked");
    await until(() => session.find(`[data-hour-grid][data-iso="${today}"]`), "today's hour grid", 40000);
    const marker = await session.execute("window.__sameLoad = true; return true;");
    expect(marker).toBe(true);
    await connectInSettings(session);
    await session.keys("Escape");
    await until(() => session.find(`[data-hour-grid][data-iso="${today}"] ${standup}`), "the calendar's event in the hour grid", 40000);
    expect(await session.execute("return window.__sameLoad === true;")).toBe(true);
  }, 240000);

  // A fresh install shows no calendar events until asked: connecting and
  // then switching them on in Settings is all it takes.
  it("shows the calendar's events once Settings connects the calendar and switches events on, without a reload", async () => {
    const { today, session } = await startPlanner("not asked", "off");
    await until(() => session.find('[data-planner-day="Monday"]'), "the planner", 40000);
    await session.execute("window.__sameLoad = true;");
    await connectInSettings(session);
    const toggle = `${SETTINGS_DIALOG} button[role="switch"][aria-label="Show calendar events"]`;
    expect(await session.execute("return document.querySelector(arguments[0]).getAttribute('aria-checked');", toggle)).toBe("false");
    await session.click(toggle);
    await until(async () => (await session.execute("return document.querySelector(arguments[0])?.getAttribute('aria-checked');", toggle)) === "true", "the events switched on");
    await session.keys("Escape");
    await until(() => session.find(`[data-hour-grid][data-iso="${today}"] ${standup}`), "the calendar's event in the hour grid", 40000);
    expect(await session.execute("return window.__sameLoad === true;")).toBe(true);
  }, 240000);
});
