// Recording a shortcut with the real keyboard under a window manager. The
// page sees keys before the window's menu: a combination the menu holds
// (Ctrl+, for Settings) reaches the recorder, which names its conflict while
// Settings stays on its tab; a combination recorded then works from the
// keyboard at once. The Quit shortcut is no combination to record: it goes
// through hold-to-quit while the recording waits on. A page loaded again in
// the middle of a recording leaves the menu's items acting.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, SETTINGS_DIALOG, appProcessIds, makeAppHome, until, type AppHome } from "./app_session";
import { reloadPage } from "./layout_library";
import { RealWindow } from "./real_input";

describe("recording a shortcut with the real keyboard", () => {
  let session: AppSession;
  let window: RealWindow;
  let home: AppHome;

  const text = (selector: string): Promise<string | null> =>
    session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;", selector);
  const reads = (selector: string, wanted: string | null, what: string) => until(async () => (await text(selector)) === wanted || null, what, 20_000);

  beforeAll(async () => {
    home = makeAppHome();
    session = await AppSession.start(home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
    await until(() => session.find(".user-menu-trigger"), "the app to be ready", 60_000);
  }, 180_000);
  afterAll(async () => {
    await session?.quit({ keptOpen: appProcessIds(home.home).length === 0 });
  });

  it("gives the menu's combination to the recorder alone, and the one recorded works at once", async () => {
    const tab = `${SETTINGS_DIALOG} [role="tab"][aria-selected="true"]`;
    const row = '[data-action="view.planner"]';
    await window.press("ctrl+slash");
    await reads(tab, "Shortcuts", "Settings on its Shortcuts tab from Ctrl+/");

    await window.click('[aria-label="Show Planner: None. Change"]');
    await reads(`${row} .shortcut-chip`, "Press keys…", "the recording");
    await window.pressInWindow("ctrl+comma");
    await reads(`${row} .shortcuts-conflict span`, "Ctrl+, is used by Settings", "the conflict with Settings");
    expect(await text(tab)).toBe("Shortcuts");
    await window.click(`${row} .shortcuts-conflict button:last-child`);
    await until(async () => !(await session.find(`${row} .shortcuts-conflict`)), "the conflict to go", 20_000);

    await window.click('[aria-label="Show Planner: None. Change"]');
    await reads(`${row} .shortcut-chip`, "Press keys…", "the second recording");
    await window.pressInWindow("ctrl+alt+p");
    await until(() => session.find('[aria-label="Show Planner: Ctrl+Alt+P. Change"]'), "the recorded chip", 20_000);
    expect(await text(tab)).toBe("Shortcuts");

    await window.clickText(`${SETTINGS_DIALOG} .settings-actions button`, "Close");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings to close", 20_000);
    await window.pressInWindow("ctrl+alt+p");
    await reads(".toolbar-mode-btn--active", "Planner", "the Planner from the recorded shortcut");
  }, 120_000);

  it("leaves the menu's items acting after the page was loaded again in the middle of a recording", async () => {
    // Settings... is the third item of the Velmar menu, which F10 opens.
    const settingsFromTheMenu = async (what: string) => {
      await window.pressInWindow("F10", "Down", "Down", "Down", "Return");
      await until(() => session.find(SETTINGS_DIALOG), what, 20_000);
    };
    const closeSettings = async () => {
      await window.clickText(`${SETTINGS_DIALOG} .settings-actions button`, "Close");
      await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings to close", 20_000);
    };
    await settingsFromTheMenu("Settings from the menu bar");
    await window.clickText(`${SETTINGS_DIALOG} [role="tab"]`, "Shortcuts");
    await window.click('[aria-label="Show Editor: None. Change"]');
    await reads('[data-action="view.editor"] .shortcut-chip', "Press keys…", "the recording");
    await reloadPage(session);
    await until(() => session.find(".user-menu-trigger"), "the page loaded again", 60_000);
    expect(await session.find(SETTINGS_DIALOG)).toBeFalsy();
    await settingsFromTheMenu("Settings from the menu bar after the page was loaded again mid-recording");
    await closeSettings();
  }, 120_000);

  // Last: it ends the app.
  it("leaves Ctrl+Q to hold-to-quit while recording: a tap only hints and the recording goes on, holding it quits", async () => {
    const row = '[data-action="view.board"]';
    const toast = () => text(".error-toast");
    await window.press("ctrl+slash");
    await until(() => session.find(SETTINGS_DIALOG), "Settings from Ctrl+/", 20_000);
    await window.click('[aria-label="Show Board: None. Change"]');
    await reads(`${row} .shortcut-chip`, "Press keys…", "the recording");

    await window.pressInWindow("ctrl+q");
    await until(async () => (await toast()) === "Hold Ctrl+Q to quit Velmar", "the hint to hold Ctrl+Q while recording", 20_000);
    expect(await text(`${row} .shortcut-chip`)).toBe("Press keys…");
    expect(appProcessIds(home.home).length).toBeGreaterThan(0);

    await window.hold("ctrl+q", 1500);
    await until(() => appProcessIds(home.home).length === 0, "the app to end while Ctrl+Q is held during a recording", 30_000);
  }, 120_000);
});
