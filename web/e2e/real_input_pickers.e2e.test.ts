// The alarm menu, the user menu and the Projects picker with real input
// (xdotool, under a window manager), where a person meets them: choosing an
// alarm sound keeps the menu open with the new sound checked; the calendar
// panel sets an alarm; a resting pointer opens the user menu; a chosen photo
// is cropped and compressed by the page's own engine; and a Project name
// refused by the disk stays selected in its field, so the next name typed
// replaces it.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { crc32, deflateSync } from "node:zlib";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { addDraftsFolder, findNow, pageReloaded, markPage, savedData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

/** A real RGB picture of noise, so that its compression is not an accident of a flat one. */
function noisePng(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, "ascii");
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const rows = Buffer.alloc(height * (1 + width * 3));
  let seed = 1;
  for (let i = 0; i < rows.length; i++) rows[i] = i % (1 + width * 3) === 0 ? 0 : (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  return Buffer.concat([signature, chunk("IHDR", header), chunk("IDAT", deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

describe("pickers and menus under real input", () => {
  let lib: Library & { drafts: string };
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    // Drafts already holds an Idea.md: moving Notes' Idea there asks for another name.
    lib = addDraftsFolder(seedLibrary("velmar-real-pickers-"), { "Idea.md": "# Another idea\n" });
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

  it("takes a chosen profile photo, crops it and keeps it compressed, with a name that is not blank", async () => {
    const picture = join(lib.home.home, "portrait.png");
    writeFileSync(picture, noisePng(600, 400));
    await window.click(".user-menu-trigger");
    await window.clickText('.user-menu [role="menu"] .context-menu-item', "Edit profile");
    const dialog = '[aria-label="Edit profile"]';
    // Under WebDriver the engine hands a file input's chooser to the driver, which answers it with
    // the file sent to the input; the rest, from the crop on, is real input.
    const input = await until(() => findNow(session, `${dialog} input[type="file"]`), "the photo's file input", 10000);
    await session.command("POST", `/element/${input}/value`, { text: picture });
    await until(() => findNow(session, '[aria-label="Position your photo"]'), "the crop dialog", 30000);
    await window.click('canvas[aria-label="Photo position"]');
    await window.press("shift+Left", "Left");
    await window.clickText('[aria-label="Position your photo"] button', "Use photo");
    await until(() => findNow(session, `${dialog} img.user-avatar`), "the cropped photo in the profile", 60000);
    // A blank name is refused; the name typed next is kept, trimmed.
    await window.clickText(`${dialog} button`, "Save profile");
    await until(async () => (await session.execute(`return document.querySelector(arguments[0] + ' [role="alert"]')?.textContent ?? null;`, dialog)) === "Enter a name for your profile.", "the refusal of a blank name", 10000);
    await window.click(`${dialog} .profile-name input`);
    await window.type("  Ada Lovelace ");
    await window.clickText(`${dialog} button`, "Save profile");
    const photo = await until(() => savedData(lib.home).userProfile?.avatarDataUrl as string | undefined, "the photo saved", 30000);
    expect(photo).toMatch(/^data:image\/(webp|png|jpeg);base64,/);
    expect(photo.length).toBeLessThanOrEqual(180_000);
    expect(savedData(lib.home).userProfile.displayName).toBe("Ada Lovelace");
    await until(() => findNow(session, '.user-menu-trigger[aria-label="Open user menu for Ada Lovelace"] img.user-avatar'), "the photo and name in the sidebar", 10000);
    // The saved picture is a square of one of the ladder's sizes, drawn in the page's own engine.
    const side = (await session.execute(
      `const image = new Image(); image.src = arguments[0]; await image.decode(); return [image.naturalWidth, image.naturalHeight];`,
      photo,
    )) as number[];
    expect(side[0]).toBe(side[1]);
    expect([192, 160, 128, 112, 96, 80, 64, 48, 32, 24, 16]).toContain(side[0]);
  }, 120000);

  it("asks for another name when the Folder moved into has the file's name, with the name's stem selected", async () => {
    const idea = join(lib.notes, "Idea.md");
    await markPage(session);
    await window.click(`[data-group-file="${idea}"]`, 3);
    await window.clickText(".library-context-menu .context-menu-label", "Move to Folder");
    await window.clickText(".library-context-menu .context-menu-label", "Drafts");
    const dialog = '[aria-label="File name already used"]';
    await until(() => findNow(session, dialog), "the name dialog", 30000);
    const text = (await session.execute(`return document.querySelector(arguments[0]).innerText;`, dialog)) as string;
    expect(text).toContain("“Idea.md” already exists");
    expect(text).toContain("The Folder “Drafts” already has a file with this name. Rename this file to move it there, or cancel the move.");
    await window.type("Idea two");
    await window.press("Return");
    const moved = join(lib.drafts, "Idea two.md");
    await until(() => existsSync(moved) && !existsSync(idea), "the document moved under its new name", 30000);
    expect(readFileSync(join(lib.drafts, "Idea.md"), "utf8")).toBe("# Another idea\n");
  }, 120000);

  it("renames a Folder in the Rename dialog by typing over its selected name", async () => {
    const header = `.sidebar-folder[data-group-id="group-notes"] .sidebar-folder__header`;
    await until(() => findNow(session, header), "the Notes header", 60000);
    await markPage(session);
    await window.click(header, 3);
    await window.clickText(".library-context-menu .context-menu-label", "Rename");
    await until(() => findNow(session, ".layout-rename-dialog input"), "the Rename dialog", 30000);
    await window.type("Journal");
    await window.press("Return");
    await until(() => existsSync(join(lib.alpha, "Journal -- Folder", ".velmar-group.json")) && !existsSync(lib.notes), "the renamed Folder folder", 30000);
    await pageReloaded(session);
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
