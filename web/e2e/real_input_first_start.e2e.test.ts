// A new user's first session with real keys and clicks (xdotool, under a
// window manager): from a home with no Documents folder the app makes its
// library; a Project, a Folder and two documents are made and typed in, and
// a setting is chosen with the mouse; a tap of Ctrl+Q only says to hold it,
// holding it quits; started again, the library, its Project, Folder,
// documents with their text, Recent and the setting are all back, on disk
// and in the window.
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { AppSession, appProcessIds, makeAppHome, until, type AppHome } from "./app_session";
import { editorText } from "./document_editor";
import { appStatePath, findNow, markPage, pageReloaded, row, readIfThere } from "./layout_library";
import { realSessionsPerTest, RealWindow } from "./real_input";

const saved = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);
const recentRows = (session: AppSession): Promise<string[]> =>
  session.execute("return [...document.querySelectorAll('.sidebar-list--recent .sidebar-list__row')].map((r) => r.dataset.listPath);");
const toastText = (session: AppSession): Promise<string | null> =>
  session.execute("return document.querySelector('.error-toast')?.textContent ?? null;").catch(() => null);

describe("a first start with real keys and clicks", () => {
  const { open: sessions, start } = realSessionsPerTest();

  /** Clicks a folder row's + until the name field shows (the tree can be drawn again under the pointer), names the document and waits until it is open. */
  async function newDocument(window: RealWindow, folder: string, path: string): Promise<void> {
    const field = "input[aria-label='New file name']";
    await until(async () => {
      await window.click(`${row(folder)} .tree-node__add`).catch(() => undefined);
      return until(() => findNow(window.session, field), field, 3000).catch(() => null);
    }, `the name field after the + of ${folder}`, 30000);
    await window.type(path.split("/").pop()!.replace(/\.md$/, ""));
    await window.press("Return");
    await until(() => existsSync(path), `${path} on disk`, 30000);
    await until(() => findNow(window.session, `${row(path)}.tree-node--active`), `${path} open`, 30000);
  }

  /** Clicks into the open document, types at its end and waits until the text is on disk. */
  async function typeInDocument(window: RealWindow, path: string, text: string): Promise<void> {
    await window.click(".ProseMirror");
    await window.press("ctrl+End");
    await window.type(text);
    await until(() => readIfThere(path)?.includes(text), `the typed "${text}" in ${path}`, 30000).catch((error) => {
      throw new Error(`${error.message}; the file holds ${JSON.stringify(readIfThere(path))}`);
    });
  }

  it("keeps the library, its Project, Folder, typed documents, Recent and a chosen theme across a quit by Ctrl+Q", async () => {
    const home = makeAppHome();
    expect(existsSync(join(home.home, "Documents"))).toBe(false);
    let { session, window } = await start(home.env);
    // Without a Documents folder the library is made in the home folder.
    const library = join(home.home, "Velmar");
    await until(() => findNow(session, row(library)), "the new library in the tree", 60000);
    expect(existsSync(library)).toBe(true);

    // A Project from the Projects picker; the page loads again after it.
    await markPage(session);
    await window.click(".stats-btn");
    await window.click(".projects-picker button[aria-label='Add project']");
    await until(() => session.execute("return document.activeElement?.getAttribute('aria-label') === 'Project name';"), "the Project name field focused", 10000);
    await window.type("Garden");
    await window.press("Return");
    const garden = join(library, "Garden -- Project");
    await until(() => existsSync(join(garden, ".velmar-project.json")), "the Project's folder with its marker", 30000);
    await pageReloaded(session);
    const project = await until(() => saved(home)?.projectLayout?.projects?.find((p: { name: string }) => p.name === "Garden"), "the saved Project", 30000);

    // A Folder inside it, from the Project row's menu opened with the right button.
    await window.click(row(garden), 3);
    await window.clickText(".context-menu-item .context-menu-label", "New Folder");
    await until(() => findNow(session, ".new-folder-dialog input"), "the New folder dialog", 30000);
    await window.type("Seeds");
    await window.press("Return");
    const seeds = join(garden, "Seeds -- Folder");
    await until(() => existsSync(join(seeds, ".velmar-group.json")), "the Folder's folder with its marker", 30000);
    const folder = await until(() => saved(home)?.projectLayout?.fileGroups?.find((f: { name: string }) => f.name === "Seeds"), "the saved Folder", 30000);
    expect(folder).toMatchObject({ folderPath: seeds, projectId: project.id });

    // Documents in both, typed in.
    const plan = join(garden, "Plan.md");
    const tomato = join(seeds, "Tomato.md");
    await newDocument(window, garden, plan);
    await typeInDocument(window, plan, "dig the beds");
    await newDocument(window, seeds, tomato);
    await typeInDocument(window, tomato, "sow in March");

    // A setting chosen with the mouse: Settings by its shortcut, the Editorial theme.
    await window.press("ctrl+comma");
    const dialog = '[role="dialog"][aria-label="Settings"]';
    await window.clickText(`${dialog} [role="tab"]`, "Appearance");
    await window.click(`${dialog} .settings-theme-choice:nth-child(2)`);
    await until(() => saved(home)?.themeId === "editorial", "the Editorial theme saved", 30000);
    await window.press("Escape");
    await until(async () => (await findNow(session, dialog)) === null, "Settings to close", 10000);
    await until(async () => (await recentRows(session)).slice(0, 2).join() === [tomato, plan].join(), "Recent with the new documents, newest first", 30000);

    // One tap of Ctrl+Q only tells how to quit; holding it quits.
    await window.press("ctrl+q");
    await until(async () => (await toastText(session)) === "Hold Ctrl+Q to quit Velmar", "the hint to hold Ctrl+Q", 10000);
    expect(appProcessIds(home.home).length).toBeGreaterThan(0);
    await window.hold("ctrl+q", 1500);
    await until(() => appProcessIds(home.home).length === 0, "the app to end while Ctrl+Q is held", 30000);
    await sessions.pop()!.quit({ keptOpen: true });
    expect([readIfThere(plan), readIfThere(tomato)].map((text) => text?.trim().split("\n").at(-1))).toEqual(["dig the beds", "sow in March"]);
    expect(saved(home)).toMatchObject({ homeFolder: library, themeId: "editorial" });
    expect(saved(home).recentFiles.slice(0, 2)).toEqual([tomato, plan]);

    ({ session, window } = await start(home.env));
    await until(() => findNow(session, row(tomato)), "the library's documents after the restart", 60000);
    const treeRows: string[] = await session.execute("return [...document.querySelectorAll('.sidebar-tree .tree-node')].map((r) => r.dataset.treePath);");
    // The tree shows the library's contents, read from it again.
    expect(treeRows, "the tree's rows").toEqual(expect.arrayContaining([garden, seeds, plan, tomato]));
    expect(saved(home).homeFolder).toBe(library);
    expect(await session.execute("return document.documentElement.getAttribute('data-app-theme');")).toBe("editorial");
    await until(async () => (await recentRows(session)).slice(0, 2).join() === [tomato, plan].join(), "Recent after the restart", 30000);
    // The last document open comes back with its text, and the other opens from Recent with a click.
    await until(async () => (await editorText(session))?.includes("sow in March"), "the last document reopened with its text", 30000);
    await window.click(`.sidebar-list--recent .sidebar-list__row[data-list-path="${plan}"]`);
    await until(async () => (await editorText(session))?.includes("dig the beds"), "the Project's document opened from Recent", 30000);
    expect(saved(home).projectLayout.fileGroups.find((f: { id: string }) => f.id === folder.id)).toMatchObject({ folderPath: seeds, projectId: project.id });
    expect(await toastText(session)).toBeNull();
  }, 400_000);
});
