// An alarm of a document rings through the page: the saved alarm goes off,
// the window shows it ringing and the desktop's notification server (our
// own recorder on the private session bus) receives the document's title;
// snoozing re-arms it and saves the new time. Alarms are also set from a
// file's menu with a typed time (the page's clock is moved forward rather
// than waited for), and an Inbox file is snoozed from its menu.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, repoRoot, seedGrantedWorkspace, until, type AppHome } from "./app_session";

interface Posted {
  replaces: number;
  summary: string;
  body: string;
  id: number;
}

describe("alarms", () => {
  let home: AppHome;
  let note: string;
  let call: string;
  let idea: string;
  let recorder: ChildProcessWithoutNullStreams;
  let session: AppSession;
  const posted: Posted[] = [];
  const appState = () => join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json");
  const saved = () => (existsSync(appState()) ? JSON.parse(readFileSync(appState(), "utf8")).data ?? {} : {});

  /** Right-clicks a row of the library tree. */
  async function openMenu(path: string): Promise<void> {
    const row = `[data-tree-path="${path}"]`;
    await until(() => session.find(row), `the row of ${path}`);
    await session.execute(
      `const row = document.querySelector(arguments[0]); row.scrollIntoView({ block: "nearest" }); const box = row.getBoundingClientRect();
       row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
      row,
    );
  }

  /** Clicks a menu entry by its label (a submenu's opener opens it). */
  async function chooseEntry(label: string): Promise<void> {
    const entry = `[...document.querySelectorAll(".context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === arguments[0])`;
    await until(async () => (await session.execute(`return (${entry}) ?? null;`, label)) !== null, `the menu entry ${label}`);
    await session.execute(`(${entry}).click();`, label);
  }

  /** Types into a field of the open menu as a keyboard would. */
  async function typeInto(label: string, ...presses: string[]): Promise<void> {
    const field = `input[aria-label="${label}"]`;
    await until(() => session.find(field), `the field ${label}`);
    await session.execute(`document.querySelector(arguments[0]).focus();`, field);
    await session.keys(...presses);
  }

  beforeAll(async () => {
    recorder = spawn(join(repoRoot, "build/test/velmar-notification-recorder"));
    let ready = false;
    createInterface({ input: recorder.stdout }).on("line", (line) => {
      if (line === "ready") ready = true;
      else posted.push(JSON.parse(line) as Posted);
    });
    await until(() => ready, "the notification recorder");

    home = makeAppHome();
    const root = seedGrantedWorkspace(home, "velmar-alarms-");
    note = join(root, "Weekly <plan>.md");
    writeFileSync(note, "# Weekly plan\n");
    call = join(root, "Call Anna.md");
    writeFileSync(call, "# Call Anna\n");
    mkdirSync(join(root, "Inbox"));
    idea = join(root, "Inbox", "Idea.md");
    writeFileSync(idea, "# Idea\n");
    mkdirSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app"), { recursive: true, mode: 0o700 });
    const fileAlarms = { sound: "chime", alarms: { [note]: { at: Date.now() + 2_000, sound: "bell" } } };
    const projectLayout = { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
    writeFileSync(appState(), JSON.stringify({ schemaVersion: 2, data: { homeFolder: root, expandedGroups: [], projectLayout, fileAlarms } }, null, 2));
    session = await AppSession.start(home.env);
  }, 90000);
  afterAll(async () => {
    await session?.quit();
    recorder?.stdin.end();
  });

  it("rings with the document's title as a notification and in the window, and snoozing re-arms it", async () => {
    const first = await until(() => posted.find((p) => p.summary === "Weekly <plan>"), "the alarm's notification", 30000);
    expect(first).toMatchObject({ body: "Alarm", replaces: 0 });
    await until(() => session.find(".ringing-alarm"), "the ringing stack");
    expect(await session.execute("return document.querySelector('.ringing-alarm-name').textContent;")).toBe("Weekly <plan>");

    const before = Date.now();
    await session.click('.ringing-alarm [title="Snooze 15 min"]');
    await until(async () => !(await session.find(".ringing-alarm")), "the stack to go");
    const saved = await until(() => {
      if (!existsSync(appState())) return null;
      const alarm = JSON.parse(readFileSync(appState(), "utf8")).data?.fileAlarms?.alarms?.[note];
      // The file may still hold the alarm as first saved, before it rang.
      return alarm && alarm.firedAt === undefined && alarm.at >= before + 15 * 60_000 ? alarm : null;
    }, "the snoozed alarm saved", 30000);
    expect(saved.sound).toBe("bell");
    expect(saved.at).toBeGreaterThanOrEqual(before + 15 * 60_000);
    expect(saved.at).toBeLessThan(Date.now() + 15 * 60_000 + 1_000);
  }, 60000);

  it("refuses overlong alarm texts before anything is shown", async () => {
    const count = posted.length;
    const answer = await session.invoke("alarm_ring", { path: note, title: "x".repeat(1025), body: "Alarm" });
    expect(answer.err).toMatchObject({ code: "invalid_argument", message: "Alarm text is too long" });
    expect(await session.invoke("alarm_ring", { path: note, title: "Again", body: "<b>Alarm</b>" })).toEqual({ ok: null });
    const again = await until(() => posted.find((p) => p.summary === "Again"), "the second ring");
    expect(again.body).toBe("&lt;b&gt;Alarm&lt;/b&gt;");
    expect(again.replaces).toBe(posted.find((p) => p.summary === "Weekly <plan>")!.id);
    expect(posted.length).toBe(count + 1);
  }, 30000);

  it("sets an alarm from a file's menu with a typed time; it rings once the clock gets there, is listed, and snoozes", async () => {
    await openMenu(call);
    await chooseEntry("Set alarm");
    await typeInto("Alarm until", "in 1 min");
    const preview = '.context-menu-time-preview';
    await until(async () => ((await session.execute(`return document.querySelector(arguments[0]).textContent;`, preview)) as string).endsWith("↵"), "the typed time's preview");
    // A slow machine may reach the minute itself before the clock is moved: count its ring too.
    const count = posted.length;
    const before = Date.now();
    await session.keys("Enter");
    await until(async () => (await session.find(".context-menu-item")) === null, "the menu to close");
    const set = await until(() => saved().fileAlarms?.alarms?.[call], "the alarm saved");
    // A minute from when Enter was pressed, rounded to the minute (unless it went off already).
    const at = set.firedAt ?? set.at;
    expect(at).toBeGreaterThan(before + 29_000);
    expect(at).toBeLessThanOrEqual(Date.now() + 90_000);

    // The sidebar search's alarm switch lists both documents with alarms, soonest first.
    await session.execute(`document.querySelector('[aria-label="Search files"]').click();`);
    await session.execute(`document.querySelector('[aria-label="Alarms only"]').click();`);
    const listed = await until(async () => {
      const names = (await session.execute(`return [...document.querySelectorAll('section[aria-label="Alarms"] .sidebar-alarm__name')].map((n) => n.textContent);`)) as string[];
      return names.length === 2 ? names : null;
    }, "the alarm list");
    expect(listed).toEqual(["Call Anna.md", "Weekly <plan>.md"]);
    await session.execute(`document.querySelector('[aria-label="Close search"]').click();`);

    // Two minutes later by the page's clock; the window's focus makes the loop look at once.
    await session.execute(`const real = Date.now.bind(Date); Date.now = () => real() + 120000; window.dispatchEvent(new Event("focus"));`);
    const rang = await until(() => posted.slice(count).find((p) => p.summary === "Call Anna"), "the typed alarm's notification");
    expect(rang.body).toBe("Alarm");
    await until(async () => (await session.execute(`return [...document.querySelectorAll(".ringing-alarm-name")].some((n) => n.textContent === "Call Anna");`)) === true, "the ringing card");
    expect(await session.execute(`return getComputedStyle(document.documentElement).getPropertyValue("--file-alarm-offset");`)).toMatch(/^\d+px$/);

    // The page's time at the press, read in the same step as the press.
    const clockNow = (await session.execute(
      `const pressed = Date.now();
       [...document.querySelectorAll(".ringing-alarm")].find((card) => card.querySelector(".ringing-alarm-name").textContent === "Call Anna").querySelector('[title="Snooze 5 min"]').click();
       return pressed;`,
    )) as number;
    const snoozed = await until(() => {
      const alarm = saved().fileAlarms?.alarms?.[call];
      return alarm && alarm.firedAt === undefined && alarm.at >= clockNow + 5 * 60_000 ? alarm : null;
    }, "the snoozed alarm saved");
    expect(snoozed.at).toBeLessThan(clockNow + 5 * 60_000 + 1_000);
    await until(async () => !(await session.find(".ringing-alarm")), "the stack to go");
  }, 90000);

  it("snoozes an Inbox file from its menu with a typed time and unsnoozes it", async () => {
    await session.execute(`document.querySelector(arguments[0]).click();`, `[data-tree-path="${join(idea, "..")}"]`);
    await openMenu(idea);
    await chooseEntry("Snooze");
    await typeInto("Snooze until", "in 3 days");
    await session.keys("Enter");
    const wakes = await until(() => saved().inboxSnoozes?.[idea] as number | undefined, "the snooze saved");
    // Three days ahead at 9:00 (the day after, should midnight have passed meanwhile).
    const today = new Date();
    const inDays = (days: number) => new Date(today.getFullYear(), today.getMonth(), today.getDate() + days, 9).getTime();
    expect([inDays(3), inDays(4)]).toContain(wakes);

    await openMenu(idea);
    await chooseEntry("Unsnooze");
    // Unsnoozed, it leads the Inbox.
    await until(() => saved().inboxSnoozes?.[idea] === undefined && saved().inboxOrder?.[0] === idea, "the snooze cleared");
  }, 60000);
});
