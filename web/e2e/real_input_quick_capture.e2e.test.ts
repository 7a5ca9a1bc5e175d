// Quick capture from the floating bubble with real input (xdotool, under a
// window manager): with the app's window put away the bubble shows, the
// pointer on it brings the toolbar, "New File" opens the capture field in
// the tray, the destination is chosen from the chip's "Create In" menu by
// keys, and the typed name becomes a document in that folder on disk.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, until } from "./app_session";
import { editorText } from "./document_editor";
import { seedLibrary, type Library } from "./layout_library";
import { RealWindow, xdotool } from "./real_input";

interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function geometry(id: string): Promise<Geometry> {
  const out = await xdotool("getwindowgeometry", "--shell", id);
  const value = (key: string) => Number(/^(\w+)=(\d+)$/m.exec(out.split("\n").find((line) => line.startsWith(`${key}=`)) ?? "")?.[2] ?? NaN);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

/** The app's visible windows named exactly `name`, other than its main window. */
async function panelWindows(session: AppSession, main: string, name: string): Promise<string[]> {
  const ids: string[] = [];
  for (const pid of appProcessIds(session.home)) {
    const found = await xdotool("search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${name}$`).catch(() => "");
    ids.push(...found.split("\n").filter((id) => id && id !== main));
  }
  return ids;
}

const panel = (session: AppSession, main: string, name: string, what: string) =>
  until(async () => (await panelWindows(session, main, name))[0], what, 20000, 100);

const activeWindow = async () => (await xdotool("getactivewindow").catch(() => "")).trim();

describe("quick capture from the bubble", () => {
  let lib: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    lib = seedLibrary("velmar-real-quick-capture-");
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the open Plan", 30000);
  }, 120000);
  afterAll(async () => session?.quit());

  // The menu reads Inbox, then each Project: Alpha holds the Folder Notes,
  // so its submenu is Alpha, a separator, Notes; then Beta.
  const cases = [
    { name: "the Inbox", menuKeys: [] as string[], typed: "Inbox idea", submit: "Return", folder: () => join(lib.dir, "Inbox") },
    { name: "a Folder of a Project", menuKeys: ["Down", "Down", "Right", "Down", "Return"], typed: "Folder idea", submit: "alt+Return", folder: () => lib.notes },
    { name: "a Project", menuKeys: ["Down", "Down", "Down", "Right", "Return"], typed: "Project idea", submit: "alt+Return", folder: () => lib.beta },
  ];

  for (const c of cases) {
    it(`creates the typed name in ${c.name}`, async () => {
      // The app's window put away: the bubble shows in its place.
      await xdotool("windowminimize", "--sync", window.id);
      const bubble = await panel(session, window.id, "Velmar", "the bubble on the display");
      const disc = await geometry(bubble);
      await xdotool("mousemove", "--sync", String(disc.x + Math.round(disc.width / 2)), String(disc.y + Math.round(disc.height / 2)));
      const toolbar = await panel(session, window.id, "Velmar toolbar", "the toolbar beside the bubble");
      await until(async () => (await geometry(toolbar)).width > 0, "the toolbar placed", 10000);
      // "New File" is the second button of the row: 17 + 28 points in, 26
      // wide, on a 60-point panel whose buttons are 17 above its bottom.
      const bar = await geometry(toolbar);
      await xdotool("mousemove", "--sync", String(bar.x + 17 + 28 + 13), String(bar.y + bar.height - 17 - 13), "click", "1");
      const tray = await panel(session, window.id, "Velmar tray", "the tray with the capture field");
      await until(async () => (await activeWindow()) === tray, "the typing focus in the tray", 10000, 100);

      if (c.menuKeys.length) {
        // The chip: 14 points in from the card's left and bottom, the card
        // 24 into the tray window and its capture area 86 points tall.
        const at = await geometry(tray);
        await xdotool("mousemove", "--sync", String(at.x + 24 + 14 + 20), String(at.y + 14 + 86 - 14 - 12), "click", "1");
        await xdotool("key", "--delay", "100", "--", ...c.menuKeys);
        // The menu closed and the typing is back in the field.
        await until(async () => (await activeWindow()) === tray, "the typing focus back in the tray", 10000, 100);
      }
      await xdotool("type", "--delay", "20", "--", c.typed);
      await xdotool("key", "--", c.submit);

      const made = join(c.folder(), `${c.typed}.md`);
      await until(() => existsSync(made), `${made} on disk`, 30000, 100);
      // Nowhere else: the chosen destination alone receives it.
      for (const other of cases.filter((o) => o !== c)) expect(existsSync(join(other.folder(), `${c.typed}.md`))).toBe(false);
      await window.focus();
    }, 120000);
  }
});
