// Escape that closes Settings is spent on it. With the real keyboard and
// pointer under a window manager, Settings opened from the keyboard, from the
// user menu or over a web page in the Browser closes on Escape and the view
// stays; the next Escape then moves the view exactly one step, which also
// shows that the first press was not handled a second time later.
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, SETTINGS_DIALOG, until } from "./app_session";
import { browserPane } from "./browser_pane";
import { appStatePath, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

const OVERLAYS = '[aria-modal="true"], [role="dialog"], [role="alertdialog"], [role="menu"], .popover';
const PAGE = `<title>Escape page</title><body style="margin:0;height:100vh" onmousedown="document.title = 'page clicked'">`;

describe("Escape closing Settings", () => {
  let server: Server;
  let session: AppSession;
  let window: RealWindow;

  const activeMode = (): Promise<string | null> => session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent ?? null;");
  const showMode = async (label: string) => {
    if ((await activeMode()) !== label) await window.clickPlaceOf(".toolbar-mode-btn", label);
    await until(async () => (await activeMode()) === label, `the ${label} view`, 10_000);
  };
  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { title?: string; loading?: boolean };

  const openers: Record<string, () => Promise<void>> = {
    "by its shortcut": () => window.pressInWindow("ctrl+comma"),
    "from the user menu": async () => {
      await window.clickPlaceOf(".user-menu-trigger");
      await window.clickPlaceOf(".user-menu-list button", "Settings");
    },
    // The page view holds the keyboard; the shortcut reaches the interface through the Browser's keymap.
    "by its shortcut typed into the web page": async () => {
      await until(async () => (await state()).title === "Escape page" && (await state()).loading === false, "the page loaded", 30_000);
      const pane = await browserPane(session);
      await window.clickAt(pane.x + pane.width / 2, pane.y + pane.height / 3);
      await until(async () => (await state()).title === "page clicked", "the page's own click", 10_000);
      await window.pressInWindow("ctrl+comma");
    },
  };

  beforeAll(async () => {
    server = createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(PAGE));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    const lib = seedLibrary("velmar-escape-settings-");
    // The Browser opens a page of this test, never one on the network.
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data.browserQuickLinks = [{ id: "quick-escape", url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/`, title: "Escape page" }];
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
    await until(() => session.find(".user-menu-trigger"), "the app to be ready", 60_000);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  // The Escape cycle runs Editor, Planner, Board, Browser, Canvas, Chat.
  it.each([
    ["Editor", "by its shortcut", "Planner"],
    ["Planner", "from the user menu", "Board · All projects"],
    ["Browser", "by its shortcut typed into the web page", "Canvas"],
  ])("in the %s, Settings opened %s closes on Escape and the view stays", async (mode, how, next) => {
    if (mode === "Browser") {
      await window.hover(".quick-links--tab .toolbar-mode-btn");
      await window.click('.quick-links-dial [data-quick-link-id="quick-escape"]');
    }
    await showMode(mode);
    // Escape from the view's button, not from a text field, so that it is the frame's when nothing is open.
    await session.execute("document.activeElement?.blur?.();");
    await openers[how]!();
    await until(() => session.find(SETTINGS_DIALOG), "Settings", 20_000);
    // The window's keyboard too: in the Browser it stays with the web page until the page view has made way for the dialog.
    await until(() => session.execute("return document.hasFocus() && !!document.activeElement?.closest(arguments[0]);", SETTINGS_DIALOG), "the keyboard in Settings", 10_000);

    await window.pressInWindow("Escape");
    await until(async () => !(await session.find(SETTINGS_DIALOG)), "Settings to close on Escape", 10_000);
    expect(await activeMode()).toBe(mode);

    // Nothing is left open (the user menu Settings was picked from included), so a second Escape is the view's: one step on, not two.
    expect(await session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute('aria-label') ?? e.className);", OVERLAYS)).toEqual([]);
    await window.pressInWindow("Escape");
    await until(async () => (await activeMode()) !== mode, "the second Escape to move the view", 10_000);
    expect(await activeMode()).toBe(next);
  }, 90_000);
});
