// A Project's connected webpages with the real pointer: the pages saved for a
// Project reach a pages file in its folder at start, and marking one as a
// whole website or disconnecting them in the Projects picker rewrites it, down
// to an empty list.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, until } from "./app_session";
import { saveData, seedLibrary, type Library } from "./layout_library";
import { RealWindow } from "./real_input";

const ROW = '.projects-picker [data-project-id="project-alpha"]';
const PAGES = [
  { url: "https://docs.example.org/guide", title: "Guide" },
  { url: "https://news.example.org/today", title: "Today" },
];

describe("a Project's connected webpages", () => {
  let library: Library;
  let session: AppSession;
  let window: RealWindow;
  const pagesFile = () => join(library.alpha, ".velmar-pages.json");
  const onDisk = () => (existsSync(pagesFile()) ? readFileSync(pagesFile(), "utf8") : null);
  const fileHolds = (pages: unknown[], what: string) =>
    until(() => (onDisk() === `${JSON.stringify({ schemaVersion: 1, pages }, null, 2)}\n` ? true : null), what, 30_000);

  beforeAll(async () => {
    library = seedLibrary("velmar-project-webpages-");
    saveData(library.home, { projectPages: PAGES.map((page) => ({ projectId: "project-alpha", ...page })) });
    session = await AppSession.start(library.home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
  });

  it("writes the saved pages to the Project's folder, then follows the picker's changes", async () => {
    await fileHolds(PAGES, "the Project's pages file written at start");
    expect(existsSync(join(library.beta, ".velmar-pages.json"))).toBe(false);

    await until(() => session.find(".stats-btn"), "the Projects button", 60_000);
    await window.click(".stats-btn");
    await window.clickText(".projects-picker button", "Manage");
    await window.clickText(`${ROW} button`, "Webpages");
    await until(() => session.find(`${ROW} [aria-label="Connected webpages"]`), "Alpha's connected webpages");
    const titles = await session.execute("return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent);", `${ROW} .projects-picker__webpage-title`);
    expect(titles).toEqual(["Guide", "Today"]);

    await window.click(`${ROW} li:first-child input[type="checkbox"]`);
    await fileHolds([{ ...PAGES[0], site: true }, PAGES[1]], "the first page marked as its whole website");

    await window.click(`${ROW} li:first-child [aria-label="Disconnect this webpage"]`);
    await fileHolds([PAGES[1]], "one page left");
    await window.click(`${ROW} li:first-child [aria-label="Disconnect this webpage"]`);
    await fileHolds([], "an empty list once the last page is disconnected");
    await until(() => session.find(`${ROW} .projects-picker__webpages-empty`), "the hint for connecting a page");
  });
});
