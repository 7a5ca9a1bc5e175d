// The embedded browser over the interface, met with the real pointer: a
// page served on 127.0.0.1 shows at the rectangle the interface asks for,
// takes the clicks that land on it while the interface keeps the rest, and
// gives every click back to the interface once hidden.
import { readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, makeAppHome, until, type AppHome } from "./app_session";
import { browserPane } from "./browser_pane";
import { openInRunningApp } from "./document_editor";
import { appStatePath, seedLibrary } from "./layout_library";
import { RealWindow } from "./real_input";

const PAGE = `<title>Page A</title><body style="margin:0;height:100vh"
  onmousedown="document.title = 'clicked ' + (++window.clicks || (window.clicks = 1))">`;

describe("the embedded browser's page view", () => {
  let server: Server;
  let base: string;
  let session: AppSession;
  let window: RealWindow;

  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { url?: string; title?: string; loading?: boolean };
  const titled = (title: string) => until(async () => ((await state()).title === title ? true : null), `the page titled “${title}”`, 30000);
  const interfaceClicks = (): Promise<number> => session.execute("return window.__interfaceClicks;");

  beforeAll(async () => {
    server = createServer((_, res) => res.writeHead(200, { "Content-Type": "text/html" }).end(PAGE));
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    session = await AppSession.start(makeAppHome().env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.execute("window.__interfaceClicks = 0; addEventListener('mousedown', () => window.__interfaceClicks++, true);");
  }, 120000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("lies over the interface at its bounds and takes the clicks there", async () => {
    const bounds = { x: 120, y: 90, width: 480, height: 320 };
    expect(await session.invoke("browser_show", { bounds, url: `${base}/a`, focusAddress: false })).toEqual({ ok: null });
    await titled("Page A");
    expect((await state()).url).toBe(`${base}/a`);

    await window.clickAt(bounds.x + 200, bounds.y + 100);
    await titled("clicked 1");
    expect(await interfaceClicks()).toBe(0);
    // Outside the rectangle the interface has the pointer.
    await window.clickAt(bounds.x + bounds.width + 40, bounds.y + 100);
    await until(async () => ((await interfaceClicks()) === 1 ? true : null), "the interface's own click", 10000);

    // Moved, the page follows; hidden, the interface gets its place back.
    expect(await session.invoke("browser_set_bounds", { bounds: { ...bounds, x: 300 } })).toEqual({ ok: null });
    await window.clickAt(300 + 20, bounds.y + 100);
    await titled("clicked 2");
    expect(await session.invoke("browser_hide")).toEqual({ ok: null });
    await window.clickAt(300 + 20, bounds.y + 100);
    await until(async () => ((await interfaceClicks()) === 2 ? true : null), "the click on the uncovered interface", 10000);
    expect((await state()).title).toBe("clicked 2");
  });

  it("refuses addresses it cannot read strictly and bounds out of range", async () => {
    expect(await session.invoke("browser_navigate", { url: "example.com" })).toEqual({ err: "Unsupported web address" });
    expect(await session.invoke("browser_navigate", { url: "https://user:pw@example.com/" })).toEqual({ err: "Unsupported web address" });
    expect(await session.invoke("browser_set_bounds", { bounds: { x: 0, y: 0, width: 0.5, height: 10 } })).toEqual({
      err: "Invalid browser bounds",
    });
  });
});

// The Browser mode as a user meets it: the pane's host lays the page view over
// its own rectangle, and the control strip drawn over the page is typed into
// and clicked with the real keyboard and pointer.
const MARKUP_TITLE = `<img src=x onerror="window.__titleRan = 1">`;
const PAGES: Record<string, string> = {
  "/one": `<title>Page One</title><body style="margin:0;height:100vh"
    onmousedown="document.title = 'one clicked'">`,
  "/two": `<title>Page Two</title><body>`,
  "/markup": `<title>${MARKUP_TITLE.replace(/</g, "&lt;")}</title><body>`,
  "/handed": `<title>Page Handed</title><body>`,
};

describe("the Browser mode", () => {
  let server: Server;
  let base: string;
  let session: AppSession;
  let window: RealWindow;
  let home: AppHome;
  const served: string[] = [];

  const state = async () =>
    ((await session.invoke("browser_state")).ok ?? {}) as {
      url?: string;
      title?: string;
      canGoBack?: boolean;
      canGoForward?: boolean;
      loading?: boolean;
      controlsShown?: boolean;
    };
  // The engine ends a load before it hands over the page's title: a check
  // of the title waits for it, and a failure names the last state seen.
  const settled = async (what: string, check: (s: Awaited<ReturnType<typeof state>>) => boolean) => {
    let last: Awaited<ReturnType<typeof state>> | null = null;
    try {
      return await until(async () => {
        last = await state();
        return check(last) && last.loading === false ? last : null;
      }, what, 30000);
    } catch (error) {
      throw new Error(`${(error as Error).message}; the browser's state was ${JSON.stringify(last)}`);
    }
  };
  // The strip lies centred at the foot of the page, as the core places it.
  const strip = (r: { x: number; y: number; width: number; height: number }) => {
    const width = Math.min(Math.max(r.width - 32, 120), 560);
    return { left: r.x + (r.width - width) / 2, width, middle: r.y + r.height - 16 - 22 };
  };

  const interfaceClicks = (): Promise<number> => session.execute("return window.__interfaceClicks;");
  // Waits until a click in the pane's upper part reaches the page view, not the interface.
  // Each try clicks a pixel further: a pointer sent where it already is waits for a move that never comes.
  const pageViewOver = (rect: { x: number; y: number; width: number; height: number }, what: string) => {
    let tries = 0;
    return until(async () => {
      const before = await interfaceClicks();
      await window.clickAt(rect.x + rect.width / 2 + (tries++ % 8), rect.y + rect.height / 3);
      return (await interfaceClicks()) === before ? true : null;
    }, what, 10000);
  };
  // The mode buttons by their place: the keyboard may be in the page view, where the interface cannot see it.
  const clickMode = async (label: string) => {
    await window.clickPlaceOf(".toolbar-mode-btn", label);
    await until(async () => ((await session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent;")) === label ? true : null), `the ${label} mode`, 10000);
  };

  beforeAll(async () => {
    server = createServer((req, res) => {
      served.push(req.url ?? "");
      const page = PAGES[req.url ?? ""];
      if (page === undefined) res.writeHead(404).end();
      else res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(page);
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    const lib = seedLibrary("velmar-real-browser-");
    home = lib.home;
    // The first page is a saved quick link, so the home page on the network is never asked for.
    const saved = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    saved.data.browserQuickLinks = [{ id: "quick-one", url: `${base}/one`, title: "Page One" }];
    writeFileSync(appStatePath(lib.home), JSON.stringify(saved));
    session = await AppSession.start(lib.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await session.waitForFrame();
    // Pointer presses, as some of the interface's handles cancel the mouse events that follow them.
    await session.execute("window.__interfaceClicks = 0; addEventListener('pointerdown', () => window.__interfaceClicks++, true);");
  }, 120000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("opens a quick link at the host's rectangle, navigates from the strip's address field and goes back and forward", async () => {
    // The quick links' dial opens over the Browser button; its link opens the Browser mode.
    await window.hover(".quick-links--tab .toolbar-mode-btn");
    await window.click('.quick-links-dial [data-quick-link-id="quick-one"]');
    await until(async () => ((await session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent;")) === "Browser" ? true : null), "the Browser mode", 10000);
    await settled("the quick link's page", (s) => s.url === `${base}/one` && s.title === "Page One");
    const rect = await browserPane(session);

    // The page takes the click in the middle of the host; the interface gets none.
    const before = await interfaceClicks();
    await window.clickAt(rect.x + rect.width / 2, rect.y + rect.height / 3);
    await settled("the page's own click", (s) => s.title === "one clicked");
    expect(await interfaceClicks()).toBe(before);
    // Just outside the host's left edge, the interface has the pointer.
    await window.clickAt(rect.x - 4, rect.y + rect.height / 3);
    await until(async () => ((await interfaceClicks()) === before + 1 ? true : null), "the interface's click beside the page", 10000);

    // A bare address typed into the strip goes over http to that host.
    const pill = strip(rect);
    await window.clickAt(pill.left + pill.width / 2, pill.middle);
    const port = new URL(base).port;
    await window.typeInWindow(`127.0.0.1:${port}/two`);
    await window.pressInWindow("Return");
    const two = await settled("the typed address", (s) => s.title === "Page Two");
    expect(two.url).toBe(`${base}/two`);
    expect(two.canGoBack).toBe(true);

    await window.clickAt(pill.left + 8 + 14, pill.middle);
    // The page comes back as it was left, its own click's title included.
    expect((await settled("back to the first page", (s) => s.url === `${base}/one`)).canGoForward).toBe(true);
    await window.clickAt(pill.left + 8 + 28 + 2 + 14, pill.middle);
    await settled("forward to the second page", (s) => s.url === `${base}/two` && s.title === "Page Two");

    // A dialog over the pane takes the page view's place until it closes.
    await window.clickPlaceOf(".user-menu-trigger");
    await window.clickPlaceOf(".user-menu-list button", "Settings");
    await until(() => session.find('[role="dialog"][aria-label="Settings"]'), "Settings", 10000);
    // The page view leaves once its still image is drawn, a moment after the dialog shows:
    // a click before that is the page's, so the click is tried again until the interface has one.
    const covered = await interfaceClicks();
    let tries = 0;
    await until(
      async () => {
        if ((await interfaceClicks()) > covered) return true;
        await window.clickAt(rect.x + rect.width / 2 + (tries++ % 8), rect.y + rect.height - 8);
        return null;
      },
      "the dialog's click where the page was",
      10000,
      250,
    );
    // That click can land on the dimmed page below the dialog and close it already; otherwise its button closes it.
    if (await session.find('[role="dialog"][aria-label="Settings"]')) await window.clickPlaceOf(".settings-actions .dialog-button", "Close");
    await until(async () => !(await session.find('[role="dialog"][aria-label="Settings"]')), "Settings to close", 10000);
    await pageViewOver(rect, "the page view back over the pane");

    // Leaving the Browser mode hides the page view: the interface has that place again.
    await clickMode("Editor");
    const clicks = await interfaceClicks();
    await window.clickAt(rect.x + rect.width / 2, rect.y + rect.height / 3);
    await until(async () => ((await interfaceClicks()) === clicks + 1 ? true : null), "the click on the uncovered interface", 10000);
  });

  it("keeps a page title made of markup as text", async () => {
    await clickMode("Browser");
    const rect = await browserPane(session);
    await pageViewOver(rect, "the page view over the pane");
    // The strip hides once the pointer has rested a while; moving over the page
    // brings it back, as a user's pointer does. The core looks at the pointer a
    // few times a second, so each try moves it a pixel further and asks whether
    // the strip is shown: a click before that would land on the page itself.
    const pill = strip(rect);
    let moves = 0;
    await until(
      async () => {
        await window.pointAtPagePoint(pill.left + pill.width / 2 + (moves++ % 8), pill.middle - 12);
        return (await state()).controlsShown === true ? true : null;
      },
      "the strip shown over the page as the pointer moves there",
      15000,
      150,
    );
    await window.clickAt(pill.left + pill.width / 2, pill.middle);
    await window.typeInWindow(`${base}/markup`);
    await window.pressInWindow("Return");
    await settled("the page titled with markup, from the address typed into the strip", (s) => s.url === `${base}/markup` && s.title === MARKUP_TITLE);
    expect(await session.execute("return [window.__titleRan ?? null, document.querySelectorAll('img[src=\"x\"]').length];")).toEqual([null, 0]);
  });

  it("opens an address handed to a second launch of the app in the Browser mode", async () => {
    await clickMode("Editor");
    openInRunningApp(home, `${base}/handed`);
    await until(async () => ((await session.execute("return document.querySelector('.toolbar-mode-btn--active')?.textContent;")) === "Browser" ? true : null), "the Browser mode", 10000);
    await settled("the handed address", (s) => s.url === `${base}/handed` && s.title === "Page Handed");
    const rect = await browserPane(session);
    await pageViewOver(rect, "the handed page over the pane");
  });
});
