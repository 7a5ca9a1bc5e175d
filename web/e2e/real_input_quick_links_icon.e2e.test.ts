// The Browser's icon beside the projects, met with the real pointer: switched
// on in the browser's settings it appears in the toolbar, hovering it opens
// the Quick Links dial (the page view stepping aside while the dial lies over
// it), and a link chosen there opens in the Browser; the round button at the
// bottom right gathers them as well. The links are served on
// 127.0.0.1, so nothing on the network is asked for.
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, openSettingsTab, SETTINGS_DIALOG, until, type AppHome } from "./app_session";
import { watchCommands } from "./command_watch";
import { appStatePath, savedData, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

const POPOVER = '[role="dialog"][aria-label="Browser settings"]';
const ICON_SWITCH = `${POPOVER} [aria-label="Show Browser icon beside projects"]`;
const ICON_BAR = ".toolbar-socials .quick-links--icon";
const ICON = `${ICON_BAR} .toolbar-icon-btn`;
const DIAL_LINK = (id: string) => `${ICON_BAR} .quick-links-dial [data-quick-link-id="${id}"]`;
const CORNER_SWITCH = `${POPOVER} [aria-label="Show Browser button at bottom right"]`;
const CORNER_BAR = ".right-panel-footer .quick-links--corner";

describe("the Browser icon's Quick Links", () => {
  let server: Server;
  let base: string;
  let home: AppHome;
  let session: AppSession;
  let window: RealWindow;

  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { url?: string; title?: string };
  const calls = (): Promise<[string, any, boolean][]> => session.execute("return window.__browserCalls ?? [];");
  const doneSince = (name: string, from: number) =>
    until(async () => ((await calls()).slice(from).some(([called, , done]) => called === name && done) ? true : null), `${name} answered`, 30_000);

  const switchOn = async (selector: string) => {
    await openSettingsTab(session, "General");
    await window.clickText(`${SETTINGS_DIALOG} button`, "Open Browser settings");
    await until(() => session.find(POPOVER), "the browser settings over the page", 30_000);
    await window.click(selector);
  };
  const closePopover = async () => {
    await window.press("Escape");
    await until(async () => ((await session.find(POPOVER)) === null ? true : null), "the popover closed", 10_000);
  };

  beforeAll(async () => {
    const pages: Record<string, string> = { "/first": "<title>First</title><body>", "/second": "<title>Second</title><body>" };
    server = createServer((req, res) => {
      const page = pages[req.url ?? ""];
      if (page === undefined) res.writeHead(404).end();
      else res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(page);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const lib = seedLibrary("velmar-quick-links-icon-");
    home = lib.home;
    const saved = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    saved.data.showBrowserIcon = false;
    saved.data.browserQuickLinks = [
      { id: "quick-first", url: `${base}/first`, title: "First" },
      { id: "quick-second", url: `${base}/second`, title: "Second" },
    ];
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    // The first page is handed over as the desktop hands a link to its browser, so the home page on the network is never asked for.
    session = await AppSession.start(home.env, [`${base}/first`], { windowManager: true });
    await until(async () => ((await state()).url === `${base}/first` ? true : null), "the handed-over page in the Browser", 60_000);
    window = await RealWindow.of(session, { focusPage: false });
    await session.waitForFrame();
    await watchCommands(session, `(name, args, ok) => ok.then((done) => (window.__browserCalls ??= []).push([name, args, done]))`);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("is switched on in Settings, stands beside the projects and opens a link from its dial in the Browser", async () => {
    expect(await session.find(ICON_BAR)).toBeNull();

    await switchOn(ICON_SWITCH);
    await until(() => session.find(ICON_BAR), "the Browser icon in the toolbar", 10_000);
    await until(() => (savedData(home).showBrowserIcon === true ? true : null), "the icon's switch saved", 30_000);
    await closePopover();

    // Beside the projects: the icon follows the Projects button in the toolbar.
    const order: string[] = await session.execute(
      "return [...document.querySelectorAll('.toolbar > *')].map((e) => e.matches('.stats-btn-wrapper') ? 'projects' : e.querySelector('.quick-links--icon') ? 'icon' : '').filter(Boolean);",
    );
    expect(order).toEqual(["projects", "icon"]);
    expect(await session.execute("return document.querySelector(arguments[0]).getAttribute('aria-pressed');", ICON)).toBe("true");

    // Hovering opens the dial below the icon, over the page, which steps aside for it.
    const before = (await calls()).length;
    await window.hover(ICON);
    await until(() => session.find(DIAL_LINK("quick-second")), "the Quick Links dial", 10_000);
    await doneSince("browser_hide", before);

    const shown = (await calls()).length;
    await window.click(DIAL_LINK("quick-second"));
    await until(async () => {
      const now = await state();
      return now.url === `${base}/second` && now.title === "Second" ? true : null;
    }, "the chosen link in the Browser", 30_000);
    await until(async () => ((await session.find(`${ICON_BAR} .quick-links-dial`)) === null ? true : null), "the dial closed", 10_000);
    await doneSince("browser_show", shown);
    expect(await session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent;")).toBe("Browser");
  });

  it("gathers around the corner button too, its dial rising inside the right panel", async () => {
    await switchOn(CORNER_SWITCH);
    await until(() => session.find(CORNER_BAR), "the Browser button at the bottom right", 10_000);
    await closePopover();
    await window.hover(`${CORNER_BAR} .right-panel-corner-btn`);
    const link = `${CORNER_BAR} .quick-links-dial [data-quick-link-id="quick-first"]`;
    await until(() => session.find(link), "the corner's Quick Links dial", 10_000);
    // The button clear of the round chat button in the window's corner; its dial above it, within the panel, and nothing drawn over it.
    const place = await session.execute(
      `const dial = document.querySelector(arguments[0]).closest('.quick-links-dial').getBoundingClientRect();
       const panel = document.querySelector('.right-panel').getBoundingClientRect();
       const button = document.querySelector(arguments[1]).getBoundingClientRect();
       const own = document.querySelector(arguments[0]).getBoundingClientRect();
       const top = document.elementFromPoint(own.left + own.width / 2, own.top + own.height / 2);
       const chat = document.querySelector('.ai-chat-button')?.getBoundingClientRect();
       return { clearOfChat: !!chat && (button.right <= chat.left || button.bottom <= chat.top), above: dial.bottom <= button.top, inside: dial.left >= panel.left && dial.right <= panel.right, reachable: document.querySelector(arguments[0]).contains(top) };`,
      link,
      `${CORNER_BAR} .right-panel-corner-btn`,
    );
    expect(place).toEqual({ clearOfChat: true, above: true, inside: true, reachable: true });
    await window.click(link);
    await until(async () => {
      const now = await state();
      return now.url === `${base}/first` && now.title === "First" ? true : null;
    }, "the corner's link in the Browser", 30_000);
  });
});
