// The Projects picker and the alarm menu with real input (xdotool, under a
// window manager), where a person meets them: choosing an alarm sound keeps
// the menu open with the new sound checked; and a Project name refused by the
// disk stays in its field, selected, so the next name typed replaces it.
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { findNow, pageReloaded, markPage, savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

describe("pickers and menus under real input", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-pickers-");
    // A folder of that name already stands in the library: the disk refuses the Project.
    mkdirSync(join(lib.dir, "Delta -- Project"));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 120000);
  afterAll(async () => session?.quit());

  it("keeps the alarm menu open when a sound is chosen, with that sound checked and saved", async () => {
    const idea = `[data-group-file="${join(lib.notes, "Idea.md")}"]`;
    await until(() => findNow(session, idea), "the Idea row", 60000);
    await window.click(idea, 3);
    await window.clickText(".library-context-menu .context-menu-label", "Set alarm");
    await window.clickText(".library-context-menu .context-menu-label", "Sound");
    await window.clickText(".library-context-menu .context-menu-label", "Bell");
    const checked = () =>
      session.execute(
        `return [...document.querySelectorAll(".library-context-menu .context-menu-item")]
           .filter((item) => item.getAttribute("aria-checked") === "true").map((item) => item.textContent.trim());`,
      ) as Promise<string[]>;
    await until(async () => (await checked()).some((text) => text.includes("Bell")), "Bell checked in the open menu", 10000);
    expect((await checked()).some((text) => text.includes("Chime"))).toBe(false);
    await until(() => savedData(lib.home).fileAlarms?.sound === "bell", "the sound of new alarms saved", 30000);
    await window.press("Escape");
  }, 120000);

  it("sets an alarm from the calendar panel's day and time", async () => {
    const idea = join(lib.notes, "Idea.md");
    await window.click(`[data-group-file="${idea}"]`, 3);
    await window.clickText(".library-context-menu .context-menu-label", "Set alarm");
    const today = new Date();
    const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
    // A day of next month is not in this month's grid: page on first.
    if (tomorrow.getMonth() !== today.getMonth()) await window.click('.alarm-calendar button[aria-label="Next month"]');
    const day = tomorrow.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" });
    await window.click(`.alarm-calendar-day[aria-label="${day}"]`);
    await until(() => session.execute(`return document.querySelector('.alarm-calendar-day[aria-label="${day}"]')?.getAttribute("aria-selected") === "true";`), "the day chosen", 10000);
    const ten = new Date(tomorrow.getFullYear(), tomorrow.getMonth(), tomorrow.getDate(), 10).getTime();
    const label = (await session.execute(`return new Date(arguments[0]).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });`, ten)) as string;
    await window.clickText(".alarm-calendar-time", label);
    await until(() => savedData(lib.home).fileAlarms?.alarms?.[idea]?.at === ten, "the alarm saved for 10:00 tomorrow", 30000);
    expect(await findNow(session, ".library-context-menu")).toBeNull();
  }, 120000);

  it("opens the user menu when the pointer rests on it, and shows the local profile", async () => {
    await window.hover(".user-menu-trigger");
    await until(() => findNow(session, '.user-menu [role="menu"]'), "the user menu opened by the resting pointer", 10000);
    await window.clickText('.user-menu [role="menu"] .context-menu-item', "People & permissions");
    const dialog = '[aria-label="People & permissions"]';
    await until(() => findNow(session, dialog), "the People & permissions dialog", 10000);
    const text = (await session.execute(`return document.querySelector(arguments[0]).innerText;`, dialog)) as string;
    expect(text).toContain("Profile on this computer");
    expect(text).toContain("Local only");
    await window.clickText(`${dialog} button`, "Done");
    await until(async () => (await findNow(session, dialog)) === null, "the dialog closed", 10000);
  }, 120000);

  it("keeps a refused Project name selected in its field, so typing replaces it", async () => {
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 60000);
    await window.click(".stats-btn");
    await window.click('.projects-picker button[aria-label="Add project"]');
    await until(() => session.execute("return document.activeElement?.matches('.projects-picker input[aria-label=\"Project name\"]') === true;"), "the name field focused", 10000);
    await window.type("Delta");
    await window.press("Return");
    await until(
      () => session.execute("return document.querySelector('.projects-picker [role=alert]')?.textContent ?? null;"),
      "the refusal under the list",
      30000,
    ).then((text) => expect(text).toBe("A Project folder with that name already exists."));
    await markPage(session);
    await window.type("Echo");
    await window.press("Return");
    const echo = join(lib.dir, "Echo -- Project");
    await until(() => existsSync(join(echo, ".velmar-project.json")), "the Project made from the retyped name", 30000);
    await pageReloaded(session);
    expect(savedData(lib.home).projectLayout.projects.map((p: { name: string }) => p.name)).toContain("Echo");
  }, 120000);
});
