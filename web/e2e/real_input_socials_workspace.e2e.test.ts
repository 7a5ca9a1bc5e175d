// The Socials workspace with the real keyboard and pointer under a window
// manager: a Zernio key already in the Secret Service, a loopback Zernio that
// holds one scheduled post no file links. The post shows on the calendar as
// Zernio's; "New post" with a typed title makes a file in the Folder whose
// front matter carries the schedule and the Folder's account.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { type AppSession, textOf, until } from "./app_session";
import { saveData, seedLibrary, type Library } from "./layout_library";
import { stillBox, type RealWindow } from "./real_input";
import { startOnPrivateDesktop } from "./socials_session";
import { ZernioService } from "./zernio_service";

const KEY = "sk_" + "7c3a9e1f5b2d4086".repeat(4);
const TAB = '.side-panel-area[data-area="socials"]';
const WORKSPACE = '[role="dialog"][aria-label="Socials workspace"]';
const FORM = `${WORKSPACE} form[aria-label="New scheduled file"]`;
const DAY_MS = 86_400_000;
const day = (offset: number) => new Date(Date.now() + offset * DAY_MS).toISOString().slice(0, 10);

describe("the Socials workspace", () => {
  const stops: (() => unknown)[] = [];
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;
  let zernio: ZernioService;
  const seen = () => JSON.stringify(zernio.requests.map((r) => `${r.method} ${r.path}`));

  beforeAll(async () => {
    zernio = await ZernioService.start();
    stops.push(() => zernio.stop());
    zernio.answer("GET", "/profiles", { profiles: [{ _id: "prof-1", name: "Main" }] });
    zernio.answer("GET", "/accounts?profileId=prof-1", { accounts: [{ _id: "acc-ig", platform: "instagram", username: "velmar" }] });
    // Zernio's one post is three days ahead, listed for whichever days the app asks.
    zernio.posts.hold({ _id: "65f0a1b2c3d4e5f6a7b8c9d0", profileId: "prof-1", status: "scheduled", content: "Spring sale\nDetails", scheduledFor: `${day(3)}T12:00:00Z`, platforms: [{ platform: "instagram", status: "scheduled" }] });

    lib = seedLibrary("velmar-real-socials-workspace-");
    saveData(lib.home, { rightPanelTabbed: true, rightPanelTab: "socials", showRightPanel: true, socialsEnabled: true, socialsProfileId: "prof-1", socialsDefaultTime: "09:00" });
    ({ session, window } = await startOnPrivateDesktop(lib, zernio.env(), stops, { label: "Zernio API key", account: "zernio-api-key", value: KEY }));
  }, 180_000);
  afterEach(() => zernio.expectAllServed());
  afterAll(async () => {
    for (const stop of stops.reverse()) await stop();
  });

  it("shows Zernio's post on the calendar and makes a scheduled file from New post", async () => {
    await until(() => session.find(`${TAB} .socials-chip`), "the composer's account").catch(async (error) => {
      throw new Error(`${error.message}; the tab reads ${JSON.stringify(await textOf(session, TAB))}, Zernio saw ${seen()}`);
    });
    await window.clickText(`${TAB} button`, "Workspace");
    await until(() => session.find(WORKSPACE), "the Socials workspace");
    // The header's sync state lies before its buttons and above the calendar, and what a sync brings
    // changes the calendar: each press waits until it has read "Up to date" twice in a row.
    const upToDate = (what: string) =>
      stillBox(session, `${WORKSPACE} .socials-workspace-sync`, { text: "Up to date", ms: 30_000 }).catch(async (error: Error) => {
        throw new Error(`${error.message} for ${what}; the workspace reads ${JSON.stringify(await textOf(session, WORKSPACE))}, Zernio saw ${seen()}`);
      });
    await upToDate("the first sync");
    const remoteItem = () => session.execute(`return [...document.querySelectorAll('${WORKSPACE} .socials-calendar-item')].map((b) => b.textContent).find((t) => t.includes('Spring sale')) ?? null;`);
    // The post lies three days ahead, which may be next month: step there when it is.
    if (day(3).slice(0, 7) !== day(0).slice(0, 7)) await window.click(`${WORKSPACE} [aria-label="Next month"]`);
    await until(remoteItem, "Zernio's post on the calendar").catch(async (error) => {
      throw new Error(`${error.message}; the workspace reads ${JSON.stringify(await textOf(session, WORKSPACE))}, Zernio saw ${seen()}`);
    });
    expect(await remoteItem()).toContain("↗");
    // Today brings the month back from wherever the calendar was stepped to, by the real pointer.
    await upToDate("the stepped month's sync");
    const monthShown = () => session.execute(`return document.querySelector('${WORKSPACE} .socials-calendar-head h3').textContent;`);
    await window.clickText(`${WORKSPACE} button`, "Today");
    const thisMonth = new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric", timeZone: "UTC" }).format(Date.parse(`${day(0).slice(0, 7)}-15T12:00:00Z`));
    await until(async () => (await monthShown()) === thisMonth, `the month ${thisMonth} shown again`);

    await upToDate("this month's sync");
    await window.clickText(`${WORKSPACE} button`, "New post");
    await until(() => session.find(FORM), "the new-file form");
    expect(await textOf(session, FORM)).toContain("Enter a title for the new file.");
    await window.click(`${FORM} input[aria-label="Post title"]`);
    await window.type("Launch");
    await until(async () => (await session.execute(`return document.querySelector('${FORM} input[aria-label="Post title"]').value;`)) === "Launch", "the whole title in the field");
    const date = await session.execute(`return document.querySelector('${FORM} input[aria-label="Schedule date"]').value;`);
    await window.clickText(`${FORM} button`, "Create file");

    const made = () => readdirSync(lib.notes).find((name) => name.startsWith("Launch") && name.endsWith(".md")) ?? null;
    await until(made, "Launch.md in the Notes folder", 30_000).catch(async (error) => {
      throw new Error(`${error.message}; the workspace reads ${JSON.stringify(await textOf(session, WORKSPACE))}`);
    });
    const text = readFileSync(join(lib.notes, made()!), "utf8");
    expect(text).toMatch(new RegExp(`scheduledFor: "?${date}T09:00:00`));
    expect(text).toMatch(/platform: instagram\s+accountId: acc-ig/);
    expect(text).toMatch(/status: draft/);
    await until(async () => !(await session.find(FORM)), "the form closed");
  }, 240_000);
});
