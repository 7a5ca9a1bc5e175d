// Projects and Folders made and removed from the interface, in the running
// app: two documents dragged onto a Folder's header move into its folder
// (the open one following), a Folder made from the Folders list and moved
// to the library root through the Move to Project picker, a Project created
// in the Projects picker and deleted again, a Project planned and reordered
// from the picker, and a folder opened with only its own documents; a library
// still waiting to be organized offers to organize by itself until the user
// closes the offer, is organized from the picker, and one whose marked
// Project folder no longer matches the plan enters repair instead, and what
// another program changes in the library while it is organized (after the
// user's real click) shows in the sidebar afterwards, whether the organize
// commits (applied in the open page) or refuses the changed library (and the
// page reloads).
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AppSession, dismissOrganize, dragElement, ELEMENT, makeAppHome, ORGANIZE_DIALOG, pointerActions, seedGrantedWorkspace, until } from "./app_session";
import {
  appStatePath, choose, configDir, editorText, findNow, markPage, marker, openMenu, pageReloaded, pendingLibrary, reloadPage, row, savedData, seedLibrary, type Library,
} from "./layout_library";
import { RealWindow } from "./real_input";

const header = (id: string) => `.sidebar-folder[data-group-id="${id}"] .sidebar-folder__header`;
type Entry = { id: string; name: string; folderPath: string; projectId?: string | null; filePaths?: string[] };

/** Types into a field as a user would, so the page's own state sees the text. */
async function typeInto(session: AppSession, selector: string, text: string): Promise<void> {
  await until(() => findNow(session, selector), selector, 30000);
  await session.execute(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );
}

/** Clicks the button with that accessible name or text inside the container. */
async function press(session: AppSession, container: string, name: string): Promise<void> {
  const find = `[...document.querySelectorAll(arguments[0] + " button")].find((b) => b.getAttribute("aria-label") === arguments[1] || b.textContent === arguments[1])`;
  await until(async () => (await session.execute(`return (${find}) ? true : null;`, container, name).catch(() => null)) === true, `the button ${name}`, 30000);
  await session.execute(`(${find}).click();`, container, name);
}

const readMarker = (folder: string) => JSON.parse(readFileSync(join(folder, existsSync(join(folder, ".velmar-project.json")) ? ".velmar-project.json" : ".velmar-group.json"), "utf8"));

describe("making, moving and removing Projects and Folders from the interface", () => {
  let lib: Library;
  let session: AppSession;

  beforeAll(async () => {
    lib = seedLibrary("velmar-layout-lifecycle-");
    writeFileSync(join(lib.alpha, "One.md"), "# One\n\nthe first\n");
    writeFileSync(join(lib.alpha, "Two.md"), "# Two\n\nthe second\n");
    session = await AppSession.start(lib.home.env);
  }, 120000);
  afterAll(async () => session?.quit());

  it("moves the document dragged from the tree onto a Folder's header into its folder, not the other selected one; the open one follows", async () => {
    const one = join(lib.alpha, "One.md");
    const two = join(lib.alpha, "Two.md");
    await until(() => findNow(session, row(lib.alpha)), "the Project's row", 60000);
    if ((await findNow(session, row(one))) === null) await session.click(row(lib.alpha));
    await until(() => findNow(session, row(two)), "the documents' rows", 30000);
    await session.click(row(one));
    await until(async () => (await editorText(session))?.includes("the first"), "the first document open", 30000);
    // Ctrl+click adds the second document to the selection: a tree row still carries only itself.
    await session.execute(
      `document.querySelector(arguments[0]).dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey: true }));`,
      row(two),
    );
    await until(async () => (await session.execute(`return document.querySelector(arguments[0])?.getAttribute("aria-selected");`, row(two))) === "true", "both selected", 30000);

    await markPage(session);
    const source = await until(() => findNow(session, row(one)), "the dragged row", 30000);
    const target = await until(() => findNow(session, header("group-notes")), "the Folder's header", 30000);
    await dragElement(session, source, target);

    const moved = (name: string) => join(lib.notes, name);
    await until(() => existsSync(moved("One.md")) && !existsSync(one), "the dragged document in the Folder's folder", 60000);
    await pageReloaded(session);
    await until(() => {
      const folder = savedData(lib.home).projectLayout.fileGroups.find((f: Entry) => f.id === "group-notes");
      return folder?.filePaths?.includes(moved("One.md"));
    }, "the dragged document saved in the Folder", 60000);
    await until(async () => (await editorText(session))?.includes("the first"), "the open document at its new path", 60000);
    // The reloaded page saves its state on its own schedule.
    await until(() => savedData(lib.home).activeFile === moved("One.md"), "the open document saved at its new path", 60000);
    expect([existsSync(moved("Two.md")), readFileSync(two, "utf8")]).toEqual([false, "# Two\n\nthe second\n"]);
  }, 240_000);

  it("makes a Folder in a Project from the Folders list and moves it to the library root through the picker", async () => {
    await openMenu(session, header("group-notes"));
    await choose(session, "New Folder");
    await typeInto(session, ".new-folder-dialog input", "Ideas");
    await press(session, ".new-folder-dialog", "Create");
    const ideas = join(lib.alpha, "Ideas -- Folder");
    await until(() => existsSync(join(ideas, ".velmar-group.json")), "the new Folder's marker", 30000);
    const saved = await until(() => savedData(lib.home).projectLayout.fileGroups.find((f: Entry) => f.name === "Ideas"), "the saved Folder", 30000);
    expect(saved).toMatchObject({ folderPath: ideas, projectId: "project-alpha", filePaths: [] });
    expect(readMarker(ideas)).toMatchObject({ kind: "group", id: saved.id });
    // Applied in place: the Folder shows without a reload.
    await until(() => findNow(session, header(saved.id)), "the new Folder in the Folders list", 30000);

    await markPage(session);
    await openMenu(session, header(saved.id));
    await choose(session, "Move to Project…", "Velmar root");
    const atRoot = join(lib.dir, "Ideas -- Folder");
    await until(() => existsSync(join(atRoot, ".velmar-group.json")) && !existsSync(ideas), "the Folder at the library root", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups.find((f: Entry) => f.id === saved.id)?.folderPath === atRoot, "the saved Folder at the root", 30000);
    expect(savedData(lib.home).projectLayout.fileGroups.find((f: Entry) => f.id === saved.id).projectId).toBeNull();
  }, 240_000);

  it("creates a Project in the Projects picker and deletes it again", async () => {
    await markPage(session);
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 30000);
    await session.click(".stats-btn");
    await press(session, ".projects-picker", "Add project");
    await typeInto(session, '.projects-picker input[aria-label="Project name"]', "Gamma");
    await press(session, ".projects-picker", "Create project");
    const gamma = join(lib.dir, "Gamma -- Project");
    await until(() => existsSync(join(gamma, ".velmar-project.json")), "the new Project's marker", 30000);
    await pageReloaded(session);
    const created = await until(() => savedData(lib.home).projectLayout.projects.find((p: Entry) => p.name === "Gamma"), "the saved Project", 30000);
    expect(created.folderPath).toBe(gamma);
    expect(readMarker(gamma)).toMatchObject({ kind: "project", id: created.id });
    expect(savedData(lib.home).projectLayout.activeProjectIds).toEqual([created.id]);

    await markPage(session);
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 30000);
    await session.click(".stats-btn");
    await press(session, ".projects-picker", "Manage");
    await session.execute(
      `document.querySelector('.projects-picker [data-project-id="' + arguments[0] + '"] button[aria-label="Delete project"]').click();`,
      created.id,
    );
    await typeInto(session, ".delete-project-dialog input", "DELETE");
    await press(session, ".delete-project-dialog", "Delete project");
    await until(() => !existsSync(gamma), "the Project folder removed", 30000);
    await pageReloaded(session);
    await until(() => !savedData(lib.home).projectLayout.projects.some((p: Entry) => p.id === created.id), "the Project gone from the saved layout", 30000);
    expect(savedData(lib.home).projectLayout.activeProjectIds).toEqual([]);
    // Its board is kept, for recovery.
    expect(savedData(lib.home).boards.some((b: { projectId?: string; role?: string }) => b.projectId === created.id && b.role === "recovery")).toBe(true);
  }, 240_000);
});

describe("the Projects picker's rows and the Open folder dialog", () => {
  let lib: Library;
  let session: AppSession;
  let pickerScript: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-layout-picker-rows-");
    pickerScript = join(lib.home.home, "picker.json");
    session = await AppSession.start({ ...lib.home.env, VELMAR_TEST_PICKER_SCRIPT: pickerScript });
  }, 120000);
  afterAll(async () => session?.quit());

  const projectRow = (id: string) => `.projects-picker [data-project-id="${id}"]`;

  it("plans a Project from its row, shows its sidebar tab's sections, and reorders Projects by a grip", async () => {
    await until(() => findNow(session, ".stats-btn"), "the Projects button", 60000);
    await session.click(".stats-btn");
    await press(session, projectRow("project-beta"), "Add Beta to Planner");
    await choose(session, "Monday");
    const planned = '"kind":"project","targetId":"project-beta"';
    await until(() => JSON.stringify(savedData(lib.home)).includes(planned), "Beta planned on Monday", 30000);

    await until(() => findNow(session, ".stats-btn"), "the Projects button", 30000);
    if ((await findNow(session, ".projects-picker")) === null) await session.click(".stats-btn");
    await press(session, ".projects-picker", "Manage");
    await press(session, projectRow("project-alpha"), "Sidebar");
    await until(async () => (await session.execute(`return document.querySelector(arguments[0] + ' [aria-label="Sidebar tab"]')?.textContent ?? "";`, projectRow("project-alpha"))).includes("Show Pinned in Alpha"), "Alpha's sidebar tab sections", 30000);

    await press(session, projectRow("project-alpha"), "Sidebar");
    // The picker opens under the Projects button, inside the window.
    expect(await session.execute(`const box = document.querySelector(".projects-picker").getBoundingClientRect(); return box.top >= 0 && box.top < window.innerHeight / 2;`)).toBe(true);
    const grip = await until(() => findNow(session, `${projectRow("project-beta")} [aria-label="Reorder Beta"]`), "Beta's grip", 30000);
    const above = await until(() => findNow(session, projectRow("project-alpha")), "Alpha's row", 30000);
    await session.command("POST", "/actions", pointerActions([
      { type: "pointerMove", origin: { [ELEMENT]: grip }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: { [ELEMENT]: grip }, x: 0, y: -3, duration: 50 },
      { type: "pointerMove", origin: { [ELEMENT]: above }, x: 0, y: -8, duration: 100 },
      { type: "pointerUp", button: 0 },
    ]));
    await session.command("DELETE", "/actions");
    await until(() => savedData(lib.home).projectLayout.projects.map((p: Entry) => p.id).join() === "project-beta,project-alpha", "Beta saved before Alpha", 30000);
  }, 240_000);

  it("opens a folder with only its own documents when Files only is chosen", async () => {
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-opened-flat-")));
    writeFileSync(join(outside, "Top.md"), "# Top\n\nat the top\n");
    mkdirSync(join(outside, "sub"));
    writeFileSync(join(outside, "sub", "Deep.md"), "# Deep\n\nbelow\n");
    writeFileSync(pickerScript, JSON.stringify([outside]));
    await until(() => findNow(session, "button[aria-label='Open Folder']"), "the Open Folder button", 60000);
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    await until(() => findNow(session, ".open-folder-dialog"), "the Open folder dialog", 30000);
    const name = outside.slice(outside.lastIndexOf("/") + 1);
    expect(await session.execute("return document.querySelector('.open-folder-dialog h2').textContent;")).toBe(`Open "${name}"`);
    // Each choice's explanation is a line of its own under its name.
    expect(await session.execute(
      `return [...document.querySelectorAll(".open-folder-dialog__choice")].every((choice) =>
         choice.querySelector("span").getBoundingClientRect().top >= choice.querySelector("strong").getBoundingClientRect().bottom);`,
    )).toBe(true);
    await session.execute(`[...document.querySelectorAll(".open-folder-dialog button")].find((b) => b.textContent.startsWith("Files only")).click();`);
    await until(() => findNow(session, row(join(outside, "Top.md"))), "the folder's own document", 30000);
    expect(await findNow(session, row(join(outside, "sub")))).toBeNull();
    await until(() => (savedData(lib.home).fileTree ?? []).some((node: { path: string; mode?: string }) => node.path === outside && node.mode === "flat"), "the folder saved as Files only", 30000);
  }, 240_000);
});

describe("the first Project", () => {
  let session: AppSession | null = null;
  afterEach(async () => {
    await session?.quit();
    session = null;
  });

  it("is made from the Projects picker that the current sidebar tab opens, and leaves the library's other documents one choice away there", async () => {
    const home = makeAppHome();
    const dir = join(seedGrantedWorkspace(home, "velmar-layout-first-project-"), "Velmar");
    mkdirSync(dir);
    const loose = join(dir, "Loose.md");
    writeFileSync(loose, "# Loose\n\noutside every Project\n");
    const layout = { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
    writeFileSync(appStatePath(home), JSON.stringify({ schemaVersion: 2, data: { homeFolder: dir, projectLayout: layout } }));
    const grantsFile = join(configDir(home), "native-grants.json");
    const grants = JSON.parse(readFileSync(grantsFile, "utf8"));
    grants.grants.push({ role: "home", path: dir, kind: "directory", grantedAt: "0" });
    writeFileSync(grantsFile, JSON.stringify(grants, null, 2));
    session = await AppSession.start(home.env);

    const tab = '.sidebar-tab[data-tab-id="__all__"]';
    // The library's document shows once the page has loaded its state.
    await until(() => findNow(session!, row(loose)), "the library's document in the tree", 60000);
    await session.click(tab);
    await until(() => findNow(session!, ".tab-projects-picker .projects-picker"), "the Projects picker under the tab", 30000);
    // Under the tab, at its left edge.
    expect(await session.execute(
      `const tab = document.querySelector(arguments[0]).getBoundingClientRect(), picker = document.querySelector(".projects-picker").getBoundingClientRect();
       return Math.round(picker.left) === Math.round(tab.left) && picker.top >= tab.bottom;`,
      tab,
    )).toBe(true);
    // Pressed again, the tab closes it.
    await session.click(tab);
    await until(async () => (await findNow(session!, ".projects-picker")) === null, "the picker closed by the tab");

    await session.click(tab);
    await markPage(session);
    await press(session, ".projects-picker", "Add project");
    await typeInto(session, '.projects-picker input[aria-label="Project name"]', "Gamma");
    await press(session, ".projects-picker", "Create project");
    await until(() => existsSync(join(dir, "Gamma -- Project", ".velmar-project.json")), "the new Project's marker", 30000);
    // The page reloads to show the new layout.
    await pageReloaded(session);
    await until(() => savedData(home).projectLayout.projects.some((p: Entry) => p.name === "Gamma"), "the saved Project", 30000);

    // The sidebar now shows the new Project alone. The library's other
    // document is not lost: the picker its tab opens shows all projects again.
    const current = '.sidebar-tab[aria-selected="true"]';
    const currentLabel = () => session!.execute("return document.querySelector(arguments[0])?.textContent ?? null;", current);
    await until(async () => (await currentLabel()) === "Gamma", "the new Project's tab", 30000);
    expect(await findNow(session, row(loose))).toBeNull();
    await session.click(current);
    await until(() => findNow(session!, ".tab-projects-picker .projects-picker"), "the Projects picker under the Project's tab", 30000);
    await session.click(".projects-picker .projects-picker__all input");
    await until(() => findNow(session!, row(loose)), "the library's other document back in the tree", 30000);
    expect(await currentLabel()).toBe("All projects");
    expect(await findNow(session, row(join(dir, "Gamma -- Project")))).not.toBeNull();
    // The picker hangs over the tree until Escape closes it.
    await session.keys("Escape");
    await until(async () => (await findNow(session!, ".projects-picker")) === null, "the picker closed by Escape");
    await session.click(row(loose));
    await until(async () => (await editorText(session!))?.includes("outside every Project"), "the library's other document open", 30000);
  }, 240_000);
});

/** Opens the Organize Projects dialog from the picker and waits for its summary. */
async function openOrganize(session: AppSession): Promise<void> {
  await until(() => findNow(session, ".stats-btn"), "the Projects button", 60000);
  await markPage(session);
  await session.click(".stats-btn");
  await press(session, ".projects-picker", "Manage");
  await press(session, ".projects-picker", "Organize Project folders…");
}

describe("organizing a library that is still waiting for it", () => {
  let session: AppSession | null = null;
  afterEach(async () => {
    await session?.quit();
    session = null;
  });

  it("offers to organize once the page is ready, and Cancel keeps the offer closed until the app restarts", async () => {
    const { home } = pendingLibrary("velmar-layout-organize-offer-");
    session = await AppSession.start(home.env);
    const summary = () => session!.execute("return document.querySelector(arguments[0])?.textContent ?? null;", ORGANIZE_DIALOG).catch(() => null);
    await until(async () => (await summary())?.includes("Create 1 Project folder, move 1 Folder, leave 0 at the Velmar root"), "the offered plan", 60000);
    await dismissOrganize(session);
    await reloadPage(session);
    // The offer is decided in the same step that shows the saved Folders.
    await until(() => findNow(session!, header("group-notes")), "the saved Folder after the reload", 60000);
    expect(await findNow(session, ORGANIZE_DIALOG)).toBeNull();
    expect(savedData(home).projectLayout.migrationStatus).toBe("pending");
    await session.quit();
    session = await AppSession.start(home.env);
    await until(() => findNow(session!, ORGANIZE_DIALOG), "the offer again after a restart", 60000);
  }, 240_000);

  it("enters repair, moving nothing, when a marked Project folder no longer matches the plan", async () => {
    const { home, dir, notes } = pendingLibrary("velmar-layout-organize-stray-");
    const stray = join(dir, "Elsewhere -- Project");
    mkdirSync(stray);
    writeFileSync(join(stray, ".velmar-project.json"), marker("project", "project-work"));
    session = await AppSession.start(home.env);
    // Organized straight from the dialog the library offers at start.
    await press(session, ORGANIZE_DIALOG, "Organize");
    const text = "A marked Project folder no longer matches the pending layout. Restart after restoring or repairing its marker.";
    await until(async () => ((await session!.execute("return document.querySelector('.error-toast')?.textContent ?? '';").catch(() => "")) as string).includes(text), "the repair notice", 60000);
    expect(existsSync(join(notes, "Idea.md"))).toBe(true);
    expect(readdirSync(dir).sort()).toEqual(["Elsewhere -- Project", "Notes -- Folder"]);
    expect(savedData(home).projectLayout.migrationStatus).toBe("pending");
  }, 240_000);

  it("gives the Project its folder and moves its Folder into it from the Projects picker", async () => {
    const { home, dir, notes } = pendingLibrary("velmar-layout-organize-");
    session = await AppSession.start(home.env);
    await dismissOrganize(session);
    await openOrganize(session);
    await until(async () => (await session!.execute("return document.querySelector('.organize-projects-dialog')?.textContent ?? null;"))?.includes("Create 1 Project folder, move 1 Folder"), "the plan's summary", 30000);
    await press(session, ".organize-projects-dialog", "Organize");
    const project = join(dir, "Work — Project");
    const moved = join(project, "Notes -- Folder");
    await until(() => existsSync(join(moved, "Idea.md")) && !existsSync(notes), "the Folder inside its Project's folder", 60000).catch(async (error) => {
      const shown = await session!.execute("return document.querySelector('.error-toast, .notice-toast, [role=status]:not(.loading-sign)')?.textContent ?? '';").catch(() => "");
      throw new Error(`${error.message}; the page shows ${shown}; the library holds ${readdirSync(dir).join(", ")}`);
    });
    await until(() => savedData(home).projectLayout.migrationStatus === "organized", "the organized layout saved", 60000);
    // Applied in the open page: the dialog closes and the page is the one marked before the click.
    await until(async () => (await findNow(session!, ORGANIZE_DIALOG)) === null, "the Organize Projects dialog to close", 30000);
    expect(await session.execute("return window.__beforeReload === true;")).toBe(true);
    const saved = savedData(home).projectLayout;
    expect(saved.projects[0]).toMatchObject({ id: "project-work", folderPath: project });
    expect(saved.fileGroups[0]).toMatchObject({ id: "group-notes", folderPath: moved, projectId: "project-work", filePaths: [join(moved, "Idea.md")] });
    expect(readMarker(project)).toMatchObject({ kind: "project", id: "project-work" });
    expect(readMarker(moved)).toMatchObject({ kind: "group", id: "group-notes" });
    // The moved Folder shows inside its Project's folder, not a second time at the top of the tree.
    const topRows = async () =>
      (await session!.execute("return [...document.querySelectorAll('[role=treeitem][aria-level=\"1\"]')].map((row) => row.getAttribute('data-tree-path'));").catch(() => [])) as string[];
    await until(async () => (await topRows()).includes(project), "the Project's folder in the tree", 30000);
    expect(await topRows()).toEqual([project]);
  }, 240_000);

  // The organize stops at a step until another program has changed the library: after its last move, before its commit
  // (it commits), or while it copies the library aside (it refuses the changed library before changing anything).
  // Committed, the page follows in place and then what was held back; refused after sending, it reloads and reads the disk.
  it.each([
    { when: "before its commit", step: "Sync organized library", status: "organized", notice: null },
    { when: "while it copies the library aside", step: "Copy tree file", status: "pending", notice: "did not return a definite result" },
  ])("shows in the sidebar what another program changed in the library while it was being organized, stopped $when", async ({ step, status, notice }) => {
    const { home, dir, notes } = pendingLibrary("velmar-layout-organize-outside-");
    const loose = join(dir, "Loose.md");
    const outside = join(dir, "Outside.md");
    writeFileSync(loose, "# Loose\n");
    const [arm, reached, release] = ["stall.arm", "stall.reached", "stall.release"].map((name) => join(home.home, name));
    session = await AppSession.start({
      ...home.env,
      VELMAR_TEST_STALL_STEP: step,
      VELMAR_TEST_STALL_ARM: arm,
      VELMAR_TEST_STALL_SIGNAL: reached,
      VELMAR_TEST_STALL_RELEASE: release,
    }, [], { windowManager: true });
    const window = await RealWindow.of(session);
    await until(() => findNow(session!, row(loose)), "the library's loose document in the sidebar", 60000);
    await markPage(session);
    writeFileSync(arm, "");
    // The user's own click, under a window manager. The pointer is on the dialog's heading first: it may still rest where
    // the last case clicked, and xdotool waits long for a synced move that goes nowhere.
    await window.hover(`${ORGANIZE_DIALOG} h2`);
    await window.clickText(`${ORGANIZE_DIALOG} button`, "Organize");
    await until(() => existsSync(reached), `the organize stopped at ${step}`, 60000);
    const other = spawnSync("sh", ["-c", 'printf "# Outside\\n" > "$1" && rm "$2"', "sh", outside, loose]);
    expect(other.status).toBe(0);
    writeFileSync(release, "");
    if (notice) await pageReloaded(session);
    await until(() => savedData(home).projectLayout.migrationStatus === status, `the layout saved ${status}`, 60000);
    if (!notice) await until(async () => (await findNow(session!, ORGANIZE_DIALOG)) === null, "the Organize Projects dialog to close", 30000);
    expect(await session.execute("return window.__beforeReload === true;")).toBe(!notice);
    await until(() => findNow(session!, row(outside)), "the other program's new document in the sidebar", 30000);
    await until(async () => (await findNow(session!, row(loose))) === null, "the other program's deleted document gone from the sidebar", 30000);
    // Refused, the library is as the other program left it: the Folder's folder did not move, and the reloaded page says why.
    expect(existsSync(notes)).toBe(status === "pending");
    if (notice) {
      const toast = () => session!.execute("return document.querySelector('.error-toast')?.textContent ?? null;").catch(() => null);
      await until(async () => (await toast())?.includes(notice) || null, "the reloaded page saying why the organize stopped", 30000);
    }
  }, 240_000);
});
