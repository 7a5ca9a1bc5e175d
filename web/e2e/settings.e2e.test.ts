// Settings in the real shell: opened from the user menu and from its
// shortcuts, moved through by keyboard, a shortcut recorded (refusals, a
// conflict resolved by Replace) that works at once and after a restart, and
// the update status read from the core's updater against a signed loopback feed.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, clickText, makeAppHome, until, type AppHome } from "./app_session";
import { UpdateFeed } from "./update_feed";

const DIALOG = '[role="dialog"][aria-label="Settings"]';

const text = (session: AppSession, selector: string): Promise<string | null> =>
  session.execute("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null;", selector);

const selectedTab = (session: AppSession) => text(session, `${DIALOG} [role="tab"][aria-selected="true"]`);
const focusedTab = (session: AppSession): Promise<string | null> =>
  session.execute("const e = document.activeElement; return e && e.getAttribute('role') === 'tab' ? e.textContent.trim() : null;");
const activeMode = (session: AppSession) => text(session, ".toolbar-mode-btn--active");

async function waitFor(session: AppSession, selector: string, wanted: string | null, what = selector): Promise<void> {
  await until(async () => (await text(session, selector)) === wanted, `${what} to read ${JSON.stringify(wanted)}`);
}

function savedState(home: AppHome): Record<string, any> | null {
  try {
    const file = JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json"), "utf8"));
    return file.data ?? file;
  } catch {
    return null;
  }
}

async function startReady(env: Record<string, string>): Promise<AppSession> {
  const session = await AppSession.start(env);
  await until(() => session.find(".user-menu-trigger"), "the user menu");
  return session;
}

// One window serves the cases that need no restart; its updater reads a
// signed loopback feed that offers the running version until a case changes it.
describe("settings and the user menu in one window", () => {
  let feed: UpdateFeed;
  let session: AppSession;
  beforeAll(async () => {
    feed = await UpdateFeed.start();
    feed.serve("0.3.1");
    session = await startReady({ ...makeAppHome().env, ...feed.env() });
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    feed?.stop();
  });

  it("opens from the user menu and from its shortcut, and its tabs move by keyboard", async () => {
    await session.click(".user-menu-trigger");
    await clickText(session, ".user-menu-list button", "Settings");
    await until(() => session.find(DIALOG), "Settings");
    expect(await selectedTab(session)).toBe("General");

    await session.click(`${DIALOG} [role="tab"][aria-selected="true"]`);
    const steps: [string, string][] = [
      ["Down", "Appearance"],
      ["End", "License"],
      ["Down", "General"],
      ["Up", "License"],
      ["Home", "General"],
    ];
    for (const [key, tab] of steps) {
      await session.keys(key);
      await waitFor(session, `${DIALOG} [role="tab"][aria-selected="true"]`, tab, `the selected tab after ${key}`);
      expect(await focusedTab(session)).toBe(tab);
    }

    await session.keys("Escape");
    await until(async () => !(await session.find(DIALOG)), "Settings to close");
    await session.keys("Control+,");
    await until(() => session.find(DIALOG), "Settings from Ctrl+,");
    expect(await selectedTab(session)).toBe("General");
    await session.keys("Escape");
    await until(async () => !(await session.find(DIALOG)), "Settings to close again");
  });

  it("shows the core's update status; Check Now runs a check and an offered update shows in the user menu", async () => {
    expect(await session.find(".user-pill--update")).toBeNull();

    await session.keys("Control+,");
    await waitFor(session, ".settings-update-title", "Velmar 0.3.1 is up to date");
    const label = ".settings-check-button .settings-check-label:not([hidden])";
    await waitFor(session, label, "Check Now");
    // Opening the tab starts a check of its own, and the button stays
    // disabled until that one has answered: a click before is lost.
    await until(() => session.execute("const b = document.querySelector('.settings-check-button'); return !!b && !b.disabled;"), "Check Now enabled");
    const before = feed.feedReads();
    await session.click(".settings-check-button");
    await waitFor(session, label, "Up to Date");
    expect(feed.feedReads()).toBe(before + 1);

    feed.serve("0.4.0");
    await clickText(session, `${DIALOG} .settings-actions button`, "Close");
    await session.keys("Control+,");
    await waitFor(session, ".settings-update-title", "Update available: 0.4.0");
    await clickText(session, `${DIALOG} .settings-actions button`, "Close");
    await until(() => session.find('.user-pill--update[aria-label="Update available: Velmar 0.4.0"]'), "the Update pill");
    await session.click(".user-pill--update");
    await until(() => session.find(DIALOG), "Settings from the pill");
    expect(await selectedTab(session)).toBe("General");
  });
});

describe("shortcuts across a restart", () => {
  const sessions: AppSession[] = [];
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("records a shortcut past the refusals and a conflict; it works at once and after a restart", async () => {
    const home = makeAppHome();
    let session = await startReady(home.env);
    sessions.push(session);
    await session.keys("Control+/");
    await until(() => session.find(DIALOG), "Settings from Ctrl+/");
    expect(await selectedTab(session)).toBe("Shortcuts");

    const row = '[data-action="view.planner"]';
    await session.click('[aria-label="Show Planner: None. Change"]');
    await waitFor(session, `${row} .shortcut-chip`, "Press keys…");
    const refusals: [string, string][] = [
      ["Control+a", "Ctrl+A belongs to the desktop or text editing"],
      ["Shift+a", "Add Ctrl, Super or Alt so it doesn't fire while typing"],
    ];
    for (const [keys, message] of refusals) {
      await session.keys(keys);
      await waitFor(session, `${row} .shortcuts-error`, message);
      expect(await text(session, `${row} .shortcut-chip`)).toBe("Press keys…");
    }

    await session.keys("Control+Shift+n");
    await waitFor(session, `${row} .shortcuts-conflict span`, "Ctrl+Shift+N is used by New folder");
    await clickText(session, `${row} .shortcuts-conflict button`, "Replace");
    await until(() => session.find('[aria-label="Show Planner: Ctrl+Shift+N. Change"]'), "the new chip");
    expect(await session.find('[aria-label="New folder: None. Change"]')).not.toBeNull();
    await clickText(session, `${DIALOG} .settings-actions button`, "Close");
    await until(async () => !(await session.find(DIALOG)), "Settings to close");

    await session.keys("Control+Shift+n");
    await until(async () => (await activeMode(session)) === "Planner", "the Planner from the new shortcut");
    await until(
      () => JSON.stringify(savedState(home)?.keybindingOverrides) === JSON.stringify({ "folder.new": [], "view.planner": ["Shift+Cmd+N"] }),
      "the overrides on disk",
    );
    await clickText(session, ".toolbar-mode-btn", "Editor");
    await until(() => savedState(home)?.appMode === "editor", "the Editor saved");

    await session.quit();
    sessions.pop();
    session = await startReady(home.env);
    sessions.push(session);
    await until(async () => (await activeMode(session)) === "Editor", "the Editor after the restart");
    await session.keys("Control+/");
    await until(() => session.find('[aria-label="Show Planner: Ctrl+Shift+N. Change"]'), "the recorded shortcut after the restart");
    await clickText(session, `${DIALOG} .settings-actions button`, "Close");
    await until(async () => !(await session.find(DIALOG)), "Settings to close");
    await session.keys("Control+Shift+n");
    await until(async () => (await activeMode(session)) === "Planner", "the Planner after the restart");
  });
});
