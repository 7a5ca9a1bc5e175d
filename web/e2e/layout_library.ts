// A granted library with two Projects and a Folder, on disk and saved, one
// still waiting to be organized, and the page helpers the layout checks share: menus, the Rename dialog, and
// telling a reloaded page from the one before.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { AppSession, makeAppHome, seedGrantedWorkspace, until, type AppHome } from "./app_session";
import type { RealWindow } from "./real_input";

export const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";
export const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
export const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
export const savedData = (home: AppHome) => JSON.parse(readFileSync(appStatePath(home), "utf8")).data;
/** Merges `data` into the saved app state, as the app would have saved it before this start. */
export function saveData(home: AppHome, data: Record<string, unknown>): void {
  const saved = JSON.parse(readFileSync(appStatePath(home), "utf8"));
  saved.data = { ...saved.data, ...data };
  writeFileSync(appStatePath(home), JSON.stringify(saved));
}
export const row = (path: string) => `.tree-node[data-tree-path="${path}"]`;
export const marker = (kind: "project" | "group", id: string) => JSON.stringify({ schemaVersion: 1, kind, id }, null, 2) + "\n";

export interface Library {
  home: AppHome;
  dir: string;
  alpha: string;
  beta: string;
  notes: string;
}

/** A granted library with the Projects Alpha and Beta, and the Folder Notes inside Alpha, on disk and saved. */
export function seedLibrary(prefix: string): Library {
  const home = makeAppHome();
  const dir = join(seedGrantedWorkspace(home, prefix), "Velmar");
  const alpha = join(dir, "Alpha -- Project");
  const beta = join(dir, "Beta -- Project");
  const notes = join(alpha, "Notes -- Folder");
  for (const folder of [alpha, beta, notes]) mkdirSync(folder, { recursive: true });
  writeFileSync(join(alpha, ".velmar-project.json"), marker("project", "project-alpha"));
  writeFileSync(join(beta, ".velmar-project.json"), marker("project", "project-beta"));
  writeFileSync(join(notes, ".velmar-group.json"), marker("group", "group-notes"));
  writeFileSync(join(alpha, "Plan.md"), "# Plan\n\nthe plan\n");
  writeFileSync(join(notes, "Idea.md"), "# Idea\n\nan idea\n");
  const project = (id: string, name: string, folderPath: string) => ({
    id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath, groupIds: [], folderPaths: [], filePaths: [],
    links: { groupIds: [], folderPaths: [], filePaths: [] },
  });
  const layout = {
    version: 1,
    migrationStatus: "organized",
    projects: [project("project-alpha", "Alpha", alpha), project("project-beta", "Beta", beta)],
    fileGroups: [{ id: "group-notes", name: "Notes", createdAt: "2026-01-01T00:00:00.000Z", folderPath: notes, projectId: "project-alpha", filePaths: [join(notes, "Idea.md")] }],
    disconnectedGroups: [],
    activeProjectIds: [],
  };
  mkdirSync(configDir(home), { recursive: true });
  writeFileSync(appStatePath(home), JSON.stringify({ schemaVersion: 2, data: { homeFolder: dir, activeFile: join(alpha, "Plan.md"), projectLayout: layout } }));
  // The library was chosen as the Velmar folder: its grant has the role the saved-place check asks for.
  const grantsFile = join(configDir(home), "native-grants.json");
  const grants = JSON.parse(readFileSync(grantsFile, "utf8"));
  grants.grants.push({ role: "home", path: dir, kind: "directory", grantedAt: "0" });
  writeFileSync(grantsFile, JSON.stringify(grants, null, 2));
  return { home, dir, alpha, beta, notes };
}

/** A document's row in the Folders list. */
export const folderRow = (path: string) => `[data-group-file="${path}"]`;
/** The file's text, or null when it is not there. */
export const readIfThere = (path: string) => (existsSync(path) ? readFileSync(path, "utf8") : null);
/** The archived copies of `name` in the library's Archived folder. */
export const archivedCopies = (lib: Library, name: string) => {
  const folder = join(lib.dir, "Archived");
  return existsSync(folder) ? readdirSync(folder).filter((entry) => entry.endsWith(` ${name}`)) : [];
};
/** Waits for the undo or redo under way to finish: a press while one runs is ignored. */
export const historyIdle = (session: AppSession) =>
  until(async () => (await session.execute("return document.querySelector('.notices[aria-busy]') === null;").catch(() => false)) === true, "the last undo or redo to finish", 30000);

/** Adds a second Folder, Drafts in Beta, holding and listing `files` (name → text), with Notes and Drafts open. */
export function addDraftsFolder<L extends Library>(lib: L, files: Record<string, string> = {}): L & { drafts: string } {
  const drafts = join(lib.beta, "Drafts -- Folder");
  mkdirSync(drafts);
  writeFileSync(join(drafts, ".velmar-group.json"), marker("group", "group-drafts"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(drafts, name), text);
  const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
  state.data.projectLayout.fileGroups.push({
    id: "group-drafts", name: "Drafts", createdAt: "2026-01-01T00:00:00.000Z", folderPath: drafts, projectId: "project-beta",
    filePaths: Object.keys(files).map((name) => join(drafts, name)),
  });
  state.data.expandedGroups = ["group-notes", "group-drafts"];
  writeFileSync(appStatePath(lib.home), JSON.stringify(state));
  return { ...lib, drafts };
}

/**
 * Waits for each selector to be shown (true) or gone (false), naming those that are not as wanted.
 * Asked in the page, not through element handles: rows are drawn again while the window follows the disk.
 */
export async function expectRows(session: AppSession, rows: Record<string, boolean>, what: string, ms = 20000): Promise<void> {
  const shown = (selector: string): Promise<boolean> => session.execute("return document.querySelector(arguments[0]) !== null;", selector);
  const wrong = async () => {
    const off: string[] = [];
    for (const [selector, wanted] of Object.entries(rows)) if ((await shown(selector)) !== wanted) off.push(`${selector} ${wanted ? "missing" : "still shown"}`);
    return off;
  };
  await until(async () => (await wrong()).length === 0, what, ms).catch(async (error) => {
    throw new Error(`${error.message}: ${(await wrong()).join("; ")}`);
  });
}

export const editorText = (session: AppSession): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, EDITOR);

/** The element, or null also while the page is between two loads. */
export const findNow = (session: AppSession, selector: string) => session.find(selector).catch(() => null);

export async function openMenu(session: AppSession, selector: string): Promise<void> {
  await until(() => findNow(session, selector), selector, 60000);
  await session.execute(
    `const row = document.querySelector(arguments[0]); const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
    selector,
  );
}

/** Chooses the entries in order: each but the last opens a submenu. */
export async function choose(session: AppSession, ...labels: string[]): Promise<void> {
  const entry = `[...document.querySelectorAll(".context-menu-item")].find((item) => item.querySelector(".context-menu-label")?.textContent === arguments[0])`;
  for (const label of labels) {
    await until(async () => (await session.execute(`return (${entry}) ?? null;`, label)) !== null, `the menu entry ${label}`, 30000);
    await session.execute(`(${entry}).click();`, label);
  }
  await until(async () => (await session.find(".context-menu-item")) === null, "the menu to close", 30000);
}

export async function renameInDialog(session: AppSession, name: string): Promise<void> {
  await until(() => findNow(session, ".layout-rename-dialog input"), "the Rename dialog", 30000);
  await session.execute(
    `const input = document.querySelector(".layout-rename-dialog input");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[0]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    name,
  );
  await session.execute(`[...document.querySelectorAll(".layout-rename-dialog button")].find((b) => b.textContent === "Rename").click();`);
}

/** Marks the page, so that `pageReloaded` can tell the next page from this one. */
export const markPage = (session: AppSession) => session.execute("window.__beforeReload = true;");

/**
 * Waits until the marked page has been replaced by a new one that has read
 * the saved state: until then the window takes no input.
 */
export async function pageReloaded(session: AppSession): Promise<void> {
  const fresh = "return window.__beforeReload === undefined && document.readyState === 'complete';";
  await until(async () => (await session.execute(fresh).catch(() => false)) === true, "the reloaded page", 60000);
  await session.waitForFrame();
}

/** Loads the page again and waits until the new page (not the old one) is up. */
export async function reloadPage(session: AppSession): Promise<void> {
  await markPage(session);
  await session.execute("location.reload();");
  await pageReloaded(session);
}

/** The app's own toast text, or null. */
export const toast = (session: AppSession): Promise<string | null> => session.execute("return document.querySelector('.error-toast, .notice-toast, [role=status]:not(.loading-sign)')?.textContent ?? null;");


/** Makes `name`.md by keys as a user does (Ctrl+N, the name, Return): any of the library's folders may take it (the
 * Folder the sidebar shows first does). Its path, once it is on disk and its editor has the caret. */
export async function newFileByKeys(session: AppSession, window: RealWindow, lib: Library, name: string): Promise<string> {
  await window.press("ctrl+n");
  await until(() => findNow(session, "input[aria-label='New file name']"), "the name field", 30000);
  await window.type(name);
  await window.press("Return");
  const made = () => [lib.notes, lib.alpha, lib.dir].map((folder) => join(folder, `${name}.md`)).find((path) => existsSync(path));
  const path = await until(made, `${name}.md made`, 30000);
  await until(
    () => session.execute("return document.activeElement?.closest('.ProseMirror, textarea.raw-markdown-editor') != null;"),
    "the cursor in the new document's editor",
    30000,
  );
  return path;
}

/** A library waiting to be organized: the Project Work without a folder, and its Folder Notes as a plain folder at the root. */
export function pendingLibrary(prefix: string) {
  const home = makeAppHome();
  const dir = join(seedGrantedWorkspace(home, prefix), "Velmar");
  const notes = join(dir, "Notes -- Folder");
  mkdirSync(notes, { recursive: true });
  writeFileSync(join(notes, "Idea.md"), "# Idea\n\nan idea\n");
  const work = { id: "project-work", name: "Work", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", groupIds: ["group-notes"], folderPaths: [], filePaths: [], links: { groupIds: ["group-notes"], folderPaths: [], filePaths: [] } };
  const folder = { id: "group-notes", name: "Notes", createdAt: "2026-01-01T00:00:00.000Z", folderPath: notes, projectId: null, filePaths: [join(notes, "Idea.md")] };
  const layout = { version: 1, migrationStatus: "pending", projects: [work], fileGroups: [folder], disconnectedGroups: [], activeProjectIds: [] };
  mkdirSync(configDir(home), { recursive: true });
  writeFileSync(appStatePath(home), JSON.stringify({ schemaVersion: 2, data: { homeFolder: dir, projectLayout: layout } }));
  return { home, dir, notes };
}
