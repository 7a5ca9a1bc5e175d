// The embedded browser's right-click menu with the real pointer and keyboard:
// a word double-clicked in a page on 127.0.0.1 and sent from the menu becomes
// a note of the open document, shown in its side panel and saved in its file,
// and the page itself, sent from the menu again, is pinned to Quick Links,
// named in the interface and saved with the app's state.
import { readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, until } from "./app_session";
import { browserPane } from "./browser_pane";
import { appStatePath, saveData, seedLibrary, type Library } from "./layout_library";
import { RealWindow, xdotool } from "./real_input";

const WORD = "Lighthouse";
const TITLE = "Harbour Guide";
// The word lies large at the page's top left; the page tells its server what is selected.
const PAGE = `<title>${TITLE}</title><body style="margin:0;height:100vh">
  <p style="margin:0;padding:20px 0 0 20px;font:40px/60px sans-serif">${WORD}</p>
  <script>document.addEventListener("selectionchange", () => fetch("/selected?" + encodeURIComponent(String(getSelection()))));</script>`;

describe("clipping from the browser's right-click menu", () => {
  let server: Server;
  let page: string;
  let library: Library;
  let session: AppSession;
  let window: RealWindow;
  let selected = "";

  const state = async () => ((await session.invoke("browser_state")).ok ?? {}) as { url?: string; title?: string; loading?: boolean };
  // The popup menu is a window of the app's own on the display, beside its main window.
  const appWindows = async () => {
    let count = 0;
    for (const pid of appProcessIds(session.home))
      count += (await xdotool("search", "--onlyvisible", "--pid", String(pid)).catch(() => "")).split("\n").filter(Boolean).length;
    return count;
  };
  // Right-clicks the page where the word is and picks the menu's item `fromEnd` places above its
  // last one with the keyboard: with no item under the pointer, Up starts from the menu's end.
  const chooseFromMenu = async (at: { x: number; y: number }, fromEnd: number) => {
    const before = await appWindows();
    await window.pointAtPagePoint(at.x, at.y);
    await xdotool("click", "3");
    await until(async () => ((await appWindows()) > before ? true : null), "the page's right-click menu on the display", 15_000, 100);
    await xdotool("key", "--delay", "80", ...Array<string>(fromEnd + 1).fill("Up"), "Return");
    await until(async () => ((await appWindows()) === before ? true : null), "the menu closed after its item was chosen", 15_000, 100);
  };
  beforeAll(async () => {
    server = createServer((req, res) => {
      if (req.url?.startsWith("/selected?")) {
        selected = decodeURIComponent(req.url.slice("/selected?".length));
        res.writeHead(204).end();
      } else if (req.url === "/harbour") res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end(PAGE);
      else res.writeHead(404).end();
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    page = `http://127.0.0.1:${(server.address() as AddressInfo).port}/harbour`;
    library = seedLibrary("velmar-browser-clips-");
    saveData(library.home, { rightPanelTabbed: true, rightPanelTab: "notes", showRightPanel: true });
    // The page is handed over at start, as a link opened from another program is.
    session = await AppSession.start(library.home.env, [page], { windowManager: true });
    window = await RealWindow.of(session);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("makes a note of the open document from words selected in the page", async () => {
    await until(async () => {
      const now = await state();
      // The engine ends a load before it hands over the page's title, which the note links by.
      return now.url === page && now.title === TITLE && now.loading === false ? true : null;
    }, "the handed page in the Browser mode, titled", 60_000);
    const rect = await browserPane(session);
    const word = { x: rect.x + 60, y: rect.y + 50 };
    // The page view may take a moment to lie over the pane: the double-click is tried until the word is selected.
    await until(async () => {
      await window.pointAtPagePoint(word.x, word.y);
      await xdotool("click", "--repeat", "2", "--delay", "80", "1");
      return until(() => (selected === WORD ? true : null), "the word selected", 3_000).catch(() => null);
    }, `“${WORD}” selected by a double-click in the page`, 30_000);

    // With words selected the menu ends: Add to Tasks, Add to Notes, Add to Document,
    // Add Page to Resources, Add to Quick Links, Connect Webpage to Project.
    await chooseFromMenu(word, 4);
    const plan = join(library.alpha, "Plan.md");
    await until(
      async () => ((await session.execute("return [...document.querySelectorAll('.panel-note-title')].map((e) => e.textContent);")) as string[]).includes(WORD) || null,
      "the note in the side panel",
      30_000,
    );
    // The note's content links the page it came from.
    expect(await session.execute("return [...document.querySelectorAll('.panel-note-preview')].map((e) => e.textContent);")).toEqual([`[${TITLE}](${page})`]);
    await until(() => (readFileSync(plan, "utf8").includes(`title: ${WORD}`) ? true : null), "the note saved in the document", 30_000);
    const onDisk = readFileSync(plan, "utf8");
    expect(onDisk).toContain(`[${TITLE}](${page})`);
    // The document's own text is kept under its front matter.
    expect(onDisk.endsWith("# Plan\n\nthe plan\n")).toBe(true);
  });

  it("pins the page to Quick Links from the menu", async () => {
    const rect = await browserPane(session);
    await chooseFromMenu({ x: rect.x + 60, y: rect.y + 50 }, 1);
    const saved = () => (JSON.parse(readFileSync(appStatePath(library.home), "utf8")).data.browserQuickLinks ?? []) as { url: string; title?: string }[];
    await until(() => (saved().some((link) => link.url === page) ? true : null), "the quick link saved in appstate.json", 30_000);
    expect(saved().map((link) => [link.url, link.title])).toEqual([[page, TITLE]]);
    // The quick links show by the Browser button: the page is named there. The pointer rests on the
    // button by its place, as the page view holds the keyboard.
    await window.pointAtPlaceOf(".quick-links--tab .toolbar-mode-btn");
    await until(
      async () => ((await session.execute("return [...document.querySelectorAll('[data-quick-link-id]')].map((e) => e.getAttribute('aria-label'));")) as string[]).includes(TITLE) || null,
      "the page among Quick Links",
      30_000,
    );
  });
});
