// The Resources area's "Browser" source with the real keyboard and pointer: an
// address typed into the add form opens in the embedded browser, the field
// follows the page the browser shows and names it, and "Add this page" puts the
// page, with its title, into the open document's resources on disk. A website
// resource clicked in the panel then opens in the embedded browser, and the
// browser's own strip adds the page it shows to the same document.
import { readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { join } from "node:path";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { browserPane } from "./browser_pane";
import { saveData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const FORM = ".side-panel-resource-form";
const FIELD = `${FORM} input[aria-label="Paste a URL or browse to one"]`;

describe("adding the browser's page from the Resources area", () => {
  let server: Server;
  let page: string;
  let library: Library;
  let session: AppSession;
  let window: RealWindow;

  beforeAll(async () => {
    server = createServer((req, res) =>
      res
        .writeHead(200, { "Content-Type": "text/html" })
        .end(
          req.url === "/menu"
            ? "<title>Dinner Menu</title><body>the menu"
            : req.url === "/hall"
              ? '<title>Hall Map</title><body style="margin:0;height:100vh">the hall'
              : "<title>Venue Floor Plan</title><body>the plan",
        ),
    );
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    page = `http://127.0.0.1:${(server.address() as AddressInfo).port}/floor`;
    library = seedLibrary("velmar-browser-resource-");
    // The panel opens on the open document's resources.
    saveData(library.home, { rightPanelTab: "resources" });
    session = await AppSession.start(library.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    server?.close();
  });

  it("browses to a typed address and adds the page the browser shows, titled by the page", async () => {
    const plan = join(library.alpha, "Plan.md");
    await window.click('[aria-label="Add resource"]');
    await until(() => session.find(FIELD), "the add form with its browser source");
    await window.type(page);
    await until(async () => (await session.execute("return document.querySelector(arguments[0]).value;", FIELD)) === page, "the whole address in the field");
    expect(await session.execute("return document.querySelector(arguments[0]).title;", `${FORM} .side-panel-add-submit`)).toBe("Add URL");

    await window.clickText(`${FORM} button`, "Browser");
    await until(async () => ((await session.invoke("browser_state")).ok as { url?: string } | undefined)?.url === page ? true : null, "the typed page in the browser", 60_000);
    // The form follows the page: its title below the field, and the add button takes the page as it is.
    await until(
      () => session.execute("return document.querySelector(arguments[0])?.textContent === 'Venue Floor Plan' ? true : null;", `${FORM} .side-panel-resource-form-page`),
      "the page's title under the field",
      30_000,
    );
    expect(await session.execute("return document.querySelector(arguments[0]).value;", FIELD)).toBe(page);
    await window.click(`${FORM} [aria-label="Add this page"]`);

    await until(async () => ((await session.find('.panel-resource-title')) ? true : null), "the page among the resources", 30_000);
    expect(await session.execute("return [...document.querySelectorAll('.panel-resource-title')].map((el) => el.textContent);")).toEqual(["Venue Floor Plan"]);
    await until(() => (readFileSync(plan, "utf8").includes(page) ? true : null), "the page saved in the document", 30_000);
    const onDisk = readFileSync(plan, "utf8");
    expect(onDisk).toContain("title: Venue Floor Plan");
    expect(onDisk).toContain("type: website");
  });

  it("opens a website resource clicked in the panel in the embedded browser", async () => {
    const menu = page.replace(/\/floor$/, "/menu");
    await window.click('[aria-label="Add resource"]');
    await until(() => session.find(FIELD), "the add form again");
    // The field holds the page shown; the typed address replaces it and is named in the confirm step.
    await window.press("ctrl+a");
    await window.type(menu);
    // The page takes the keys in at its own pace: all of them are in before Return.
    const field = () => session.execute("return [document.querySelector(arguments[0]).value, document.activeElement === document.querySelector(arguments[0])];", FIELD);
    await until(async () => JSON.stringify(await field()) === JSON.stringify([menu, true]), "the typed address in the focused field").catch(async (error) => {
      throw new Error(`${error.message}; it holds ${JSON.stringify(await field())}`);
    });
    await window.press("Return");
    await until(() => session.find(`${FORM} input[aria-label="Name"]`), "the confirm step");
    await window.press("Return");
    await until(async () => ((await session.execute("return document.querySelectorAll('.panel-resource-title').length;")) === 2 ? true : null), "the second resource", 30_000);
    const titles: string[] = await session.execute("return [...document.querySelectorAll('.panel-resource-title')].map((el) => el.textContent);");
    await until(() => (readFileSync(join(library.alpha, "Plan.md"), "utf8").includes(menu) ? true : null), "the second page saved in the document", 30_000);
    // The form stays for the next address; Escape puts it away, so the list stands still under the pointer.
    await window.press("Escape");
    await until(async () => ((await session.find(FORM)) === null ? true : null), "the add form closed");
    await window.clickText(".panel-resource-title", titles.find((title) => title !== "Venue Floor Plan")!);
    await until(async () => (((await session.invoke("browser_state")).ok as { url?: string } | undefined)?.url === menu ? true : null), "the clicked resource in the browser", 60_000);
  });

  it("adds the page the browser shows from the strip's add button", async () => {
    const hall = page.replace(/\/floor$/, "/hall");
    expect(await session.invoke("browser_navigate", { url: hall })).toEqual({ ok: null });
    await until(async () => {
      const state = (await session.invoke("browser_state")).ok as { url?: string; title?: string; loading?: boolean } | undefined;
      // The engine ends a load before it hands over the page's title, which the added page takes.
      return state?.url === hall && state.title === "Hall Map" && state.loading === false ? true : null;
    }, "the hall page in the browser, titled", 30_000);
    const plan = join(library.alpha, "Plan.md");
    await until(async () => {
      // The strip lies centred at the foot of the page; its add button is the third from its right end.
      const rect = await browserPane(session);
      const width = Math.min(Math.max(rect.width - 32, 120), 560);
      const add = { x: rect.x + (rect.width - width) / 2 + width - 8 - 14 - 2 * 30, y: rect.y + rect.height - 16 - 22 };
      // The strip shows while the pointer moves over the page, as a user's does.
      await window.pointAtPagePoint(rect.x + rect.width / 2, rect.y + rect.height / 3);
      await window.pointAtPagePoint(add.x, add.y - 12);
      await window.clickAt(add.x, add.y);
      return until(() => (readFileSync(plan, "utf8").includes(hall) ? true : null), "the strip's page saved", 5_000).catch(() => null);
    }, "the page added from the strip", 60_000);
    expect(readFileSync(plan, "utf8")).toContain("title: Hall Map");
    await until(
      async () => ((await session.execute("return [...document.querySelectorAll('.panel-resource-title')].map((el) => el.textContent);")) as string[]).includes("Hall Map") || null,
      "the page among the panel's resources",
    );
  });
});
