// A new user's first session, from a home with no Documents folder and no
// configuration: the app makes its library, a folder joins through Open
// Folder, a Project, a Folder and documents are made and typed in from the
// window, and a setting is changed by dragging; after the window is closed
// and the app started again, all of it is back. A home that has a Documents
// folder gets its library there, saved from the first change. And a close
// that could not save the app state writes it when Retry is pressed, then quits.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, ELEMENT, makeAppHome, pointerActions, until, type AppHome } from "./app_session";
import { editorText } from "./document_editor";
import { appStatePath, choose, configDir, findNow, markPage, openMenu, pageReloaded, row } from "./layout_library";

const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);
const toastText = (session: AppSession): Promise<string | null> =>
  session.execute("return document.querySelector('.error-toast')?.textContent ?? null;").catch(() => null);
const listRows = (session: AppSession, list: string): Promise<string[]> =>
  session.execute(`return [...document.querySelectorAll('.sidebar-list--${list} .sidebar-list__row')].map((r) => r.textContent);`);

/** Clicks, as a mouse does, the button inside the container whose accessible name is `name` or whose text begins with it. */
async function press(session: AppSession, container: string, name: string): Promise<void> {
  const find = `return [...document.querySelectorAll(arguments[0] + " button")]
    .find((b) => b.getAttribute("aria-label") === arguments[1] || b.textContent.trim().startsWith(arguments[1])) ?? null;`;
  const button = await until(() => session.execute(find, container, name).catch(() => null), `the button ${name}`, 30000);
  await session.command("POST", `/element/${button[ELEMENT]}/click`, {});
}

/**
 * Types into the field as a keyboard does. A field drawn again between
 * finding it and typing (the tree settling after a load) is found again;
 * nothing was typed into the one that went.
 */
async function typeInto(session: AppSession, selector: string, text: string): Promise<void> {
  await until(async () => {
    const field = await findNow(session, selector);
    if (!field) return null;
    return session.command("POST", `/element/${field}/value`, { text }).then(
      () => true,
      (error: Error) => {
        if (error.message.includes("stale element reference")) return null;
        throw error;
      },
    );
  }, selector, 30000);
}

/** Opens Open Folder, which the scripted dialog answers, and adds the folder as a full tree. */
async function openFolder(session: AppSession): Promise<void> {
  await until(() => findNow(session, "button[aria-label='Open Folder']"), "the Open Folder button", 60000);
  // Pressed by the element: the sidebar's sections still settle while the
  // saved state loads, which can move the button under a press at a point.
  await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
  await press(session, ".open-folder-dialog", "Full tree");
}

/** Names a new document with the folder row's + and waits until it is open. */
async function newDocument(session: AppSession, folderName: string, path: string): Promise<void> {
  const plus = `button[aria-label='New file in ${folderName}']`;
  const field = "input[aria-label='New file name']";
  const name = path.split("/").pop()!.replace(/\.md$/, "");
  // The tree can still be drawn again after the last change, taking a press
  // with the old row or closing the name field before the name is in: the
  // whole naming is tried again until the file is there.
  await until(async () => {
    if (!(await findNow(session, field))) await session.execute("document.querySelector(arguments[0])?.click();", plus).catch(() => undefined);
    const typed = await until(() => findNow(session, field), field, 3000)
      .then(async (handle) => {
        await session.command("POST", `/element/${handle}/clear`, {});
        await session.command("POST", `/element/${handle}/value`, { text: name });
      })
      .then(() => session.keys("Enter"))
      .then(() => true, () => false);
    return typed && until(() => existsSync(path), `${path} on disk`, 5000).then(() => true, () => false);
  }, `${path} named with ${plus}`, 60000);
  await until(() => findNow(session, `${row(path)}.tree-node--active`), `${path} open`, 30000);
}

/** Types at the end of the open document and waits until the text is on disk. */
async function typeAndSave(session: AppSession, path: string, text: string): Promise<void> {
  const editor = await until(() => findNow(session, ".ProseMirror"), "the editor", 30000);
  await session.command("POST", `/element/${editor}/value`, { text });
  await until(() => readFileSync(path, "utf8").includes(text), `the typing in ${path}`, 30000);
}

/** Asks the window to close as its title bar's close button does, and waits until the app has ended. */
async function closeWindow(session: AppSession, home: AppHome): Promise<void> {
  void session.invoke("plugin:window|close", { label: "main" }).catch(() => undefined);
  await until(() => appProcessIds(home.home).length === 0, "the app to end after its window closed", 60000);
}

describe("a first start", () => {
  const sessions: AppSession[] = [];
  const start = async (env: Record<string, string>) => {
    const session = await AppSession.start(env);
    sessions.push(session);
    return session;
  };
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit({ keptOpen: true });
  });

  it("keeps the library, its Project, Folder and documents, Recent and a changed setting across a restart", async () => {
    const home = makeAppHome();
    expect(existsSync(join(home.home, "Documents"))).toBe(false);
    const chosen = realpathSync(mkdtempSync(join(tmpdir(), "velmar-first-chosen-")));
    writeFileSync(join(chosen, "Found.md"), "# Found\n\nalready here\n");
    const script = join(home.home, "picker.json");
    writeFileSync(script, JSON.stringify([chosen]));
    const env = { ...home.env, VELMAR_TEST_PICKER_SCRIPT: script };

    let session = await start(env);
    // Without a Documents folder the library is made in the home folder.
    const library = join(home.home, "Velmar");
    await until(() => findNow(session, row(library)), "the new library in the tree", 60000);
    expect(existsSync(library)).toBe(true);

    await openFolder(session);
    await until(() => findNow(session, row(join(chosen, "Found.md"))), "the chosen folder's document", 30000);
    await until(() => JSON.stringify(savedData(home)?.fileTree ?? []).includes(chosen), "appstate.json with the chosen folder", 30000).catch(async (error) => {
      throw new Error(`${error.message}; the toast says ${JSON.stringify(await toastText(session))}`);
    });
    expect(savedData(home).homeFolder).toBe(library);

    // A Project from the Projects picker; the page loads again after it.
    await markPage(session);
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 30000);
    await session.click(".stats-btn");
    await press(session, ".projects-picker", "Add project");
    await typeInto(session, '.projects-picker input[aria-label="Project name"]', "Garden");
    await press(session, ".projects-picker", "Create project");
    const garden = join(library, "Garden -- Project");
    await until(() => existsSync(join(garden, ".velmar-project.json")), "the Project's folder", 30000);
    await pageReloaded(session);
    const project = await until(() => savedData(home)?.projectLayout?.projects?.find((p: { name: string }) => p.name === "Garden"), "the saved Project", 30000);

    // A Folder inside it, from the Project row's menu.
    await markPage(session);
    await openMenu(session, row(garden));
    await choose(session, "New Folder");
    await typeInto(session, ".new-folder-dialog input", "Seeds");
    await press(session, ".new-folder-dialog", "Create");
    const seeds = join(garden, "Seeds -- Folder");
    await until(() => existsSync(join(seeds, ".velmar-group.json")), "the Folder's folder", 30000);
    const folder = await until(() => savedData(home)?.projectLayout?.fileGroups?.find((f: { name: string }) => f.name === "Seeds"), "the saved Folder", 30000);
    expect(folder).toMatchObject({ folderPath: seeds, projectId: project.id });

    // Documents in both, typed in.
    const plan = join(garden, "Plan.md");
    const tomato = join(seeds, "Tomato.md");
    await newDocument(session, "Garden -- Project", plan);
    await typeAndSave(session, plan, "dig the beds");
    await newDocument(session, "Seeds -- Folder", tomato);
    await typeAndSave(session, tomato, "sow in March");

    // A setting changed by dragging: the sidebar 80 pixels wider.
    const handle = await until(() => findNow(session, ".sidebar-resize-handle"), "the sidebar's resize handle", 30000);
    const before = await session.execute("return document.querySelector('[data-left-sidebar]').getBoundingClientRect().width;");
    await session.command("POST", "/actions", pointerActions([
      { type: "pointerMove", origin: { [ELEMENT]: handle }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "pointer", x: 40, y: 0, duration: 100 },
      { type: "pointerMove", origin: "pointer", x: 40, y: 0, duration: 100 },
      { type: "pointerUp", button: 0 },
    ]));
    await session.command("DELETE", "/actions");
    const width = Math.round(before + 80);
    await until(() => savedData(home)?.leftSidebarWidth === width, `the sidebar width ${width} saved`, 30000);
    await until(async () => (await listRows(session, "recent")).length >= 2, "Recent with the new documents", 30000);
    const recent = await listRows(session, "recent");

    await closeWindow(session, home);
    await sessions.pop()!.quit({ keptOpen: true });
    const saved = savedData(home);
    expect(saved.homeFolder).toBe(library);
    expect(saved.recentFiles.slice(0, 2)).toEqual([tomato, plan]);

    session = await start(env);
    // A layout change reads the tree from the library again, so the library's rows are what is shown.
    await until(() => findNow(session, row(tomato)), "the library's documents after the restart", 60000);
    await until(async () => JSON.stringify(await listRows(session, "recent")) === JSON.stringify(recent), "Recent after the restart", 30000);
    expect(await session.execute("return document.querySelector('[data-left-sidebar]').style.width;")).toBe(`${width}px`);
    // The last document open comes back with its text, and the other opens from Recent.
    await until(async () => (await editorText(session))?.includes("sow in March"), "the last document reopened", 30000);
    await session.click(`.sidebar-list--recent .sidebar-list__row[data-list-path="${plan}"]`);
    await until(async () => (await editorText(session))?.includes("dig the beds"), "the Project's document from Recent", 30000);
    expect(savedData(home).projectLayout.fileGroups.find((f: { id: string }) => f.id === folder.id)).toMatchObject({ folderPath: seeds, projectId: project.id });
    expect(await toastText(session)).toBeNull();
  }, 400_000);

  it("makes the library inside an existing Documents folder and saves the app state from the first change", async () => {
    const home = makeAppHome();
    mkdirSync(join(home.home, "Documents"));
    const chosen = realpathSync(mkdtempSync(join(tmpdir(), "velmar-first-chosen-")));
    writeFileSync(join(chosen, "Found.md"), "# Found\n");
    const script = join(home.home, "picker.json");
    writeFileSync(script, JSON.stringify([chosen]));
    const session = await start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });
    const library = join(home.home, "Documents", "Velmar");
    await until(() => findNow(session, row(library)), "the new library in the tree", 60000);
    expect(existsSync(library)).toBe(true);

    await openFolder(session);
    await until(() => JSON.stringify(savedData(home)?.fileTree ?? []).includes(chosen), "appstate.json with the chosen folder", 30000).catch(async (error) => {
      throw new Error(`${error.message}; the toast says ${JSON.stringify(await toastText(session))}`);
    });
    expect(savedData(home).homeFolder).toBe(library);
    expect(await toastText(session)).toBeNull();
  }, 240_000);

  it("writes the app state when Retry is pressed after a close that could not save it, then quits", async () => {
    const home = makeAppHome();
    // The saved library is on a drive that is not there yet, beneath a
    // granted folder: its grant cannot be checked, so saving the app state waits.
    const drive = realpathSync(mkdtempSync(join(tmpdir(), "velmar-first-retry-")));
    const library = join(drive, "Disk", "Velmar");
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    const grant = { role: "home", path: drive, kind: "directory", grantedAt: "0" };
    writeFileSync(join(configDir(home), "native-grants.json"), JSON.stringify({ schemaVersion: 1, grants: [grant] }, null, 2));
    const layout = { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
    writeFileSync(appStatePath(home), JSON.stringify({ schemaVersion: 2, data: { homeFolder: library, projectLayout: layout } }));
    const chosen = realpathSync(mkdtempSync(join(tmpdir(), "velmar-first-chosen-")));
    // A folder with a document: an empty one would ask for its first document's name.
    writeFileSync(join(chosen, "Found.md"), "# Found\n");
    const script = join(home.home, "picker.json");
    writeFileSync(script, JSON.stringify([chosen]));
    const session = await start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: script });

    await openFolder(session);
    await until(async () => (await toastText(session))?.includes("Velmar no longer has access to “Velmar”"), "the notice that saving waits", 30000);
    void session.invoke("plugin:window|close", { label: "main" }).catch(() => undefined);
    const dialog = () => session.execute("return document.querySelector('.close-failure-dialog')?.textContent ?? null;");
    const listed = await until(() => dialog().catch(() => (appProcessIds(home.home).length === 0 ? "the app ended" : null)), "the close-failure dialog", 30000);
    expect(listed).toContain("appstate.json");
    expect(savedData(home).fileTree ?? []).toEqual([]);

    // The drive is back: the library's grant can be checked, and Retry saves.
    mkdirSync(join(drive, "Disk"));
    await press(session, ".close-failure-dialog", "Retry");
    await until(() => appProcessIds(home.home).length === 0, "the app to end after Retry saved", 60000);
    expect(JSON.stringify(savedData(home).fileTree)).toContain(chosen);
  }, 240_000);
});
