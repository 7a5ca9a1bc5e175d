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
import { appStatePath, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

const OVERLAYS = '[aria-modal="true"], [role="dialog"], [role="alertdialog"], [role="menu"], .popover';
const PAGE = `<title>Escape page</title><body style="margin:0;height:100vh" onmousedown="document.title = 'page clicked'">`;

describe("Escape closing Settings", () => {
  let server: Server;
  let session: AppSession;
  let window: RealWindow;

  const activeMode = (): Promise<string | null> => session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent ?? null;");
  // By its place: with the keyboard in the page view the interface cannot be clicked by selector through the focus.
  const clickAtElement = async (selector: string, text?: string) => {
    const at = await until(
      () =>
        session.execute(
          `const e = [...document.querySelectorAll(arguments[0])].find((e) => arguments[1] === null || e.textContent.trim() === arguments[1]);
           if (!e) return null;
           const b = e.getBoundingClientRect();
           return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
          selector,
          text ?? null,
        ) as Promise<{ x: number; y: number } | null>,
      `${selector} ${text ?? ""}`,
      10_000,
    );
    await window.clickAt(at.x, at.y);
  };
  const showMode = async (label: string) => {
    if ((await activeMode()) !== label) await clickAtElement(".toolbar-mode-btn", label);
    await until(async () => (await activeMode()) === label, `the ${label} view`, 10_000);
  };
  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { title?: string; loading?: boolean };

  const openers: Record<string, () => Promise<void>> = {
    "by its shortcut": () => window.pressInWindow("ctrl+comma"),
    "from the user menu": async () => {
      await clickAtElement(".user-menu-trigger");
      await clickAtElement(".user-menu-list button", "Settings");
    },
    // The page view holds the keyboard; the shortcut reaches the interface through the Browser's keymap.
    "by its shortcut typed into the web page": async () => {
      const r = await until(
        () =>
          session.execute(
            `const r = document.querySelector(".editor-mode-pane--browser .browser-view-page")?.getBoundingClientRect();
             return r && r.width > 200 && r.height > 200 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 3) } : null;`,
          ) as Promise<{ x: number; y: number } | null>,
        "the Browser pane laid out",
        10_000,
      );
      await until(async () => (await state()).title === "Escape page" && (await state()).loading === false, "the page loaded", 30_000);
      await window.clickAt(r.x, r.y);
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
