// An alarm of a document rings through the page: the saved alarm goes off,
// the window shows it ringing and the desktop's notification server (our
// own recorder on the private session bus) receives the document's title;
// snoozing re-arms it and saves the new time.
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
  let recorder: ChildProcessWithoutNullStreams;
  let session: AppSession;
  const posted: Posted[] = [];
  const appState = () => join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json");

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
});
