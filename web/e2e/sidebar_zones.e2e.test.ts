// The sidebar beyond its tree: Today's planned Folders under their headers and
// a Today row's planner menu, moving through the window's keyboard zones, a
// document dragged from one list onto another, the Project tabs with their add
// menus, the File Manager, and an organised Project's own rows (Overview,
// its documents outside the Folders, what it links to, done checkboxes).
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { AppSession, clickText, dismissOrganize, ELEMENT, makeAppHome, sleep, until, type AppHome } from "./app_session";
import { seedLibrary } from "./layout_library";

const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";
const DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);

/** A library of documents named `names` (each with the body "body of <name>") and a saved state around it. */
function seed(names: string[], data: (dir: string, path: (name: string) => string) => Record<string, unknown>) {
  const home = makeAppHome();
  const dir = join(home.home, "Documents", "Velmar");
  mkdirSync(dir, { recursive: true });
  const path = (name: string) => join(dir, `${name}.md`);
  for (const name of names) writeFileSync(path(name), `# ${name}\n\nbody of ${name}\n`);
  mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
  writeFileSync(appStatePath(home), JSON.stringify({ schemaVersion: 2, data: { homeFolder: dir, ...data(dir, path) } }));
  return { home, dir, path };
}

const group = (id: string, name: string, filePaths: string[], projectId: string | null = null) => ({
  id, name, filePaths, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", projectId,
});
const project = (id: string, name: string, groupIds: string[]) => ({
  id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", groupIds, folderPaths: [], filePaths: [], links: { groupIds, folderPaths: [], filePaths: [] },
});
const layout = (projects: unknown[], fileGroups: unknown[], activeProjectIds: string[] = []) => ({
  version: 1, migrationStatus: "pending", projects, fileGroups, disconnectedGroups: [], activeProjectIds,
});

const texts = (session: AppSession, selector: string): Promise<string[]> =>
  session.execute("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent);", selector);
const editorText = (session: AppSession): Promise<string | null> =>
  session.execute(`const el = document.querySelector(arguments[0]); return el ? ("value" in el ? el.value : el.textContent) : null;`, EDITOR);
const waitForEditor = (session: AppSession, text: string) =>
  until(async () => (await editorText(session))?.includes(text), `the editor to show ${JSON.stringify(text)}`);
const activeRow = (session: AppSession): Promise<string | null> =>
  session.execute("const row = document.querySelector('.tree-node--active'); return row ? row.dataset.treePath : null;");

async function rightClick(session: AppSession, selector: string): Promise<void> {
  await until(() => session.find(selector), selector);
  await session.execute(
    `const row = document.querySelector(arguments[0]); const box = row.getBoundingClientRect();
     row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 8, clientY: box.top + 4, button: 2 }));`,
    selector,
  );
}

/** A press on one element, a move past the drag threshold onto another (`y` pixels off its centre), and the release. */
function pointerDrag(session: AppSession) {
  const pointer = (actions: unknown[]) => session.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
  const pressAndMove = async (from: string, to: string, y = 0) => {
    const source = await until(() => session.find(from), from);
    const target = await until(() => session.find(to), to);
    // The pointer can only start on, and go to, rows in view.
    await session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", to);
    await pointer([
      { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 12, duration: 50 },
      { type: "pointerMove", origin: { [ELEMENT]: target }, x: 0, y, duration: 100 },
    ]);
  };
  const release = async () => {
    await pointer([{ type: "pointerUp", button: 0 }]);
    await session.command("DELETE", "/actions");
  };
  return { pressAndMove, release };
}

// The app takes today's weekday as it starts, and a case runs for seconds: one
// begun just before midnight waits for the new day, or the app's today would
// not be the day the case planned for.
async function weekdayWithTimeToRun(): Promise<string> {
  const now = new Date();
  const leftOfToday = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime() - now.getTime();
  if (leftOfToday < 120_000) await sleep(leftOfToday + 1000);
  return new Date().toLocaleDateString("en-US", { weekday: "long" });
}

describe("the sidebar's lists, zones and tabs", () => {
  const sessions: AppSession[] = [];
  const start = async (home: AppHome) => {
    const session = await AppSession.start(home.env);
    sessions.push(session);
    return session;
  };
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("shows a Folder planned for today under its header, folds it, and a Today row's menu takes the document off the day", async () => {
    const weekday = await weekdayWithTimeToRun();
    const { home, path } = seed(["Errand", "Call", "Groceries"], (_dir, p) => ({
      startOnToday: true,
      projectLayout: layout([], [group("g-home", "Home", [p("Groceries"), p("Call")])]),
      plannerAssignments: DAYS.map((day) => ({
        day, plannerTasks: [], boardColumns: [],
        filePaths: day === weekday ? [p("Errand"), p("Call")] : [],
        ...(day === weekday ? { collections: [{ id: "c-home", kind: "group", targetId: "g-home" }] } : {}),
      })),
    }));
    const savedDay = () => (savedData(home)?.plannerAssignments as { day: string; filePaths: string[] }[] | undefined)?.find((d) => d.day === weekday)?.filePaths;
    const session = await start(home);
    const collectionFiles = () => texts(session, "[data-today-collection-file]");
    await until(async () => (await collectionFiles()).length === 2, "the planned Folder's files");
    expect(await texts(session, ".sidebar-today__collection-name")).toEqual(["Home"]);
    // "Call" is planned on its own too, and says so.
    expect(await collectionFiles()).toEqual(["Groceries.md", "Call.md •"]);
    await session.click(`[data-today-collection-file="${path("Groceries")}"]`);
    await waitForEditor(session, "body of Groceries");
    await session.click(".sidebar-today__collection-head");
    await until(async () => (await collectionFiles()).length === 0, "the Folder folded");

    await rightClick(session, `[data-today-path="${path("Errand")}"]`);
    const labels = await until(async () => {
      const shown = await texts(session, ".context-menu-item .context-menu-label");
      return shown.length > 0 ? shown : null;
    }, "the planner item menu");
    expect(labels).toEqual(expect.arrayContaining(["Repeat every week", "Rollover", "Remove from Planner"]));
    await session.execute("[...document.querySelectorAll('.context-menu-item')].find((i) => i.querySelector('.context-menu-label')?.textContent === 'Remove from Planner').click();");
    await until(async () => JSON.stringify(await texts(session, "[data-today-path]")) === JSON.stringify(["Call.md"]), "Errand off Today");
    await until(() => JSON.stringify(savedDay()) === JSON.stringify([path("Call")]), "the day saved without Errand", 30000);

    await session.click("button[aria-label='Remove Home from Planner']");
    await until(async () => (await session.find(".sidebar-today__collection")) === null, "the Folder off Today");
  }, 240_000);

  it("moves between the keyboard zones with Tab, steps through the sidebar's documents with the arrows, and Tab returns to the editor", async () => {
    const { home, path } = seed(["Alpha", "Beta", "Gamma"], () => ({}));
    const session = await start(home);
    await until(async () => (await texts(session, ".sidebar-tree .tree-node--file")).length === 3, "the library's documents");
    await session.click(`.tree-node[data-tree-path="${path("Alpha")}"]`);
    await waitForEditor(session, "body of Alpha");
    // From the editor: Shift+Tab goes back to the sidebar's zone, which pulses and is marked.
    await session.click(EDITOR);
    await session.keys("Shift+Tab");
    await until(() => session.find(".sidebar.zone-focused"), "the sidebar as the keyboard zone");
    expect(await session.execute("return !!document.activeElement?.closest('.ProseMirror, .raw-markdown-editor');")).toBe(false);
    await session.keys("Down");
    await waitForEditor(session, "body of Beta");
    await until(async () => (await activeRow(session)) === path("Beta"), "Beta's row active");
    await session.keys("Down");
    await waitForEditor(session, "body of Gamma");
    await session.keys("Up");
    await waitForEditor(session, "body of Beta");
    // Tab goes on to the editor, which takes the caret.
    await session.keys("Tab");
    await until(() => session.execute("return !!document.activeElement?.closest('.ProseMirror, .raw-markdown-editor');"), "the editor focused");
    expect(await session.find(".sidebar.zone-focused")).toBeNull();
  });

  it("drags a pinned document onto Next and a Folder's document onto Today", async () => {
    const { home, path } = seed(["Pinned one", "Filed"], (_dir, p) => ({
      pinnedFiles: [p("Pinned one")],
      expandedGroups: ["g-work"],
      projectLayout: layout([], [group("g-work", "Work", [p("Filed")])]),
    }));
    const session = await start(home);
    const drag = async (from: string, to: string, marked: string) => {
      const source = await until(() => session.find(from), from);
      const target = await until(() => session.find(to), to);
      await session.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
        { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 12, duration: 50 },
        { type: "pointerMove", origin: { [ELEMENT]: target }, x: 0, y: 0, duration: 100 },
      ] }] });
      await until(() => session.find(marked), `${marked} under the pointer`);
      await session.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [{ type: "pointerUp", button: 0 }] }] });
      await session.command("DELETE", "/actions");
    };
    await drag(`.sidebar-list--pinned [data-list-path="${path("Pinned one")}"]`, ".sidebar-list--next", ".sidebar-list--next .sidebar-drop-line");
    await until(async () => (await texts(session, "[data-next-path]")).includes("Pinned one.md"), "the pinned document in Next");
    await until(() => savedData(home)?.nextFiles?.includes(path("Pinned one")), "Next saved", 30000);
    // The release opened nothing.
    expect(await session.find(".tree-node--active")).toBeNull();

    // Today opens on launch unless the saved state says otherwise.
    if ((await session.find(".sidebar-list--today")) === null) await session.click(".sidebar-header button[aria-label='Today']");
    await until(() => session.find(".sidebar-list--today"), "the Today panel");
    await drag(`[data-group-file="${path("Filed")}"]`, ".sidebar-list--today", ".sidebar-list--today.sidebar-list--drop-target");
    await until(async () => (await texts(session, "[data-today-path]")).includes("Filed.md"), "the Folder's document in Today");
  });

  it("shows a tab per selected Project, each listing its own Folders; a click and the arrow keys switch tabs", async () => {
    const { home, path } = seed(["Spec", "Poster"], (_dir, p) => ({
      expandedGroups: ["g-code", "g-art"],
      projectLayout: layout(
        // Code also links Art's Folder, which it lists as linked from Art.
        [project("p-code", "Code", ["g-code", "g-art"]), project("p-art", "Art", ["g-art"])],
        [group("g-code", "Modules", [p("Spec")], "p-code"), group("g-art", "Sketches", [p("Poster")], "p-art")],
        ["p-code", "p-art"],
      ),
    }));
    const session = await start(home);
    // Projects without folders yet: the library offers to organize.
    await dismissOrganize(session);
    const folderNames = () => texts(session, ".sidebar-folder:not(.sidebar-folder--linked) .sidebar-folder__name");
    const linkedNames = () => texts(session, ".sidebar-folder--linked .sidebar-folder__name, .sidebar-folder--linked .sidebar-folder__source");
    await until(async () => (await texts(session, ".sidebar-tab")).length === 2, "the Project tabs");
    expect(await texts(session, ".sidebar-tab")).toEqual(["Code", "Art"]);
    await until(async () => JSON.stringify(await folderNames()) === JSON.stringify(["Modules"]), "the first tab's Folders");
    expect(await linkedNames()).toEqual(["Sketches", "Art"]);
    await session.click(".sidebar-tab[data-tab-id='p-art']");
    await until(async () => JSON.stringify(await folderNames()) === JSON.stringify(["Sketches"]), "the second tab's Folders");
    expect(await linkedNames()).toEqual([]);
    await until(() => savedData(home)?.sidebarTabKey === "p-art", "the tab saved", 30000);

    // In the sidebar's zone the Left and Right arrows step through the tabs.
    await session.click(`[data-group-file="${path("Poster")}"]`);
    await waitForEditor(session, "body of Poster");
    await session.click(EDITOR);
    await session.keys("Shift+Tab");
    await until(() => session.find(".sidebar.zone-focused"), "the sidebar as the keyboard zone");
    await session.keys("Right");
    await until(async () => JSON.stringify(await folderNames()) === JSON.stringify(["Modules"]), "the tab after, wrapping to the first");
    expect(await session.execute("return document.querySelector('.sidebar-tab[aria-selected=\"true\"]').textContent;")).toBe("Code");

    // A tab's add menu names a new document in Next: made in the library folder, at the end of Next.
    await session.click(".tab-with-add:has(.sidebar-tab[data-tab-id='p-art']) .tab-add-btn");
    await until(async () => (await texts(session, ".tab-add-menu .context-menu-item")).includes("New File in Next"), "the add menu");
    expect(await session.execute("return document.querySelector('.sidebar-tab[aria-selected=\"true\"]').textContent;")).toBe("Art");
    // Every entry is drawn where a pointer reaches it, not clipped by the tab strip.
    const hidden = await session.execute(
      `return [...document.querySelectorAll(".tab-add-menu .context-menu-item")].filter((item) => {
         const box = item.getBoundingClientRect();
         return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) !== item;
       }).map((item) => item.textContent);`,
    );
    expect(hidden).toEqual([]);
    await clickText(session, ".tab-add-menu .context-menu-item", "New File in Next");
    await until(() => session.find(".sidebar-list--next input[aria-label='New file name']"), "the name row in Next");
    await session.keys("Follow-up", "Enter");
    await until(() => existsSync(path("Follow-up")), "the new document on disk");
    await until(async () => (await texts(session, "[data-next-path]")).includes("Follow-up.md"), "the new document in Next");
    await until(() => savedData(home)?.nextFiles?.includes(path("Follow-up")), "Next saved", 30000);

    // The File Manager from the add menu: its Folder filter narrows the tree; Escape closes it.
    await session.click(".tab-with-add:has(.sidebar-tab[data-tab-id='p-art']) .tab-add-btn");
    await until(async () => (await texts(session, ".tab-add-menu .context-menu-item")).includes("File Manager"), "the add menu");
    await clickText(session, ".tab-add-menu .context-menu-item", "File Manager");
    const managerFiles = () => texts(session, ".file-manager .tree-node--file .tree-node__name");
    await until(async () => (await managerFiles()).length === 3, "the File Manager's tree");
    await session.execute(
      "const select = [...document.querySelectorAll('.file-manager select')][1]; select.value = 'g-code'; select.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await until(async () => JSON.stringify(await managerFiles()) === JSON.stringify(["Spec.md"]), "only the Folder's document");
    await until(() => savedData(home)?.fileManagerFilters?.groupId === "g-code", "the filter saved", 30000);
    await session.keys("Escape");
    await until(async () => (await session.find(".file-manager")) === null, "the File Manager to close");
  });

  it("shows an organised Project's Overview row, own documents, linked folder and done boxes; the right panel's arrows pick notes", async () => {
    const { home, dir, alpha, notes } = seedLibrary("velmar-zones-");
    const plan = join(alpha, "Plan.md");
    const idea = join(notes, "Idea.md");
    const shared = join(dir, "Shared");
    mkdirSync(shared);
    writeFileSync(join(shared, "Linked.md"), "# Linked\n");
    const note = (id: string, title: string) => `  - id: ${id}\n    title: ${title}\n    content: ''\n    createdAt: 2026-03-01T10:00:00.000Z\n`;
    writeFileSync(plan, `---\nnotes:\n${note("note-1", "First thought")}${note("note-2", "Second thought")}---\n# Plan\n\nthe plan\n`);
    const saved = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    const layoutData = saved.data.projectLayout;
    layoutData.projects[0].links.folderPaths = [shared];
    layoutData.activeProjectIds = ["project-alpha"];
    Object.assign(saved.data, {
      expandedGroups: ["group-notes"],
      // A filter naming a Folder that no longer exists.
      fileManagerFilters: { projectId: null, groupId: "group-gone", searchQuery: "", searchFields: { name: true, content: true, notes: true, tasks: true, resources: true } },
    });
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    const session = await start(home);

    await until(() => session.find(`[data-project-file="${plan}"]`), "the Project's own document above the Folders", 30000);
    await until(() => session.find(`.sidebar-linked-tree [data-linked-path="${shared}"]`), "the linked folder");
    expect(await texts(session, ".sidebar-linked-tree .tree-node__source")).toEqual(["Velmar"]);
    await until(() => savedData(home)?.fileManagerFilters?.groupId === null, "the gone Folder's filter reset", 30000);

    await session.click(`.sidebar-folder__file:has([data-group-file="${idea}"]) input[type=checkbox]`);
    await until(() => /todoDone: true/.test(readFileSync(idea, "utf8")), "the document marked done on disk", 30000);
    expect(readFileSync(idea, "utf8")).toContain("an idea");

    // From the editor, Tab reaches the right panel; the arrows select its notes and Enter opens one.
    await waitForEditor(session, "the plan");
    await session.click(EDITOR);
    await session.keys("Tab");
    await until(() => session.find(".right-panel.zone-focused"), "the right panel as the keyboard zone");
    const selected = () => session.execute("return document.querySelector('.side-panel [data-right-item-id][aria-current=\"true\"]')?.dataset.rightItemId ?? null;");
    await session.keys("Down");
    await until(async () => (await selected()) === "note-1", "the first note selected");
    await session.keys("Down");
    await until(async () => (await selected()) === "note-2", "the second note selected");
    await session.keys("Down");
    await session.keys("Up");
    await until(async () => (await selected()) === "note-1", "back to the first note");
    await session.keys("Enter");
    await until(() => session.find(".side-panel-note-editor"), "the note's editor");
    await session.keys("Escape");
    await until(async () => (await session.find(".side-panel-note-editor")) === null, "the note's editor closed");

    // The Project has no Overview yet: its row makes one in the Project's folder and opens it.
    await session.click(".sidebar-overview[title=\"Create this Project's Overview\"]");
    const overview = join(alpha, "Alpha.md");
    await until(() => existsSync(overview), "the Overview on disk", 30000);
    await until(() => session.find(`.sidebar-overview[data-drag-path="${overview}"]`), "the Overview row naming it");
    await until(() => JSON.stringify(savedData(home)?.projectLayout?.projects ?? savedData(home)?.projects).includes('"overviewFile":"Alpha.md"'), "the Overview saved", 30000);
  });

  it("lists pinned documents first in Today, puts a Folder in order by dragging, and drags a File Manager row onto Next", async () => {
    const { home, path } = seed(["Pinned", "A", "B", "C"], (_dir, p) => ({
      startOnToday: true,
      pinnedFiles: [p("Pinned")],
      expandedGroups: ["g-work"],
      projectLayout: layout([], [group("g-work", "Work", [p("A"), p("B"), p("C")])]),
    }));
    const session = await start(home);
    const { pressAndMove, release } = pointerDrag(session);

    // Today offers the pinned documents at its top.
    await until(() => session.find(".sidebar-list--today"), "the Today panel");
    expect(await session.find(".sidebar-list--today .sidebar-list--pinned")).toBeNull();
    await session.execute("[...document.querySelectorAll('.sidebar-today__setting')].find((b) => b.textContent.startsWith('Pinned files at top')).click();");
    await until(() => session.find(`.sidebar-list--today .sidebar-list--pinned [data-list-path="${path("Pinned")}"]`), "the pinned document in Today");
    await until(() => savedData(home)?.pinnedFilesAtTop === true, "the choice saved", 30000);

    // C dragged above A's middle goes first; the Folder keeps it there.
    await pressAndMove(`[data-group-file="${path("C")}"]`, `[data-folder-row="${path("A")}"]`, -6);
    await until(() => session.find("[data-folder-order='g-work'] .sidebar-drop-line"), "the drop line in the Folder");
    await release();
    const order = () => texts(session, "[data-folder-order='g-work'] [data-group-file]");
    await until(async () => JSON.stringify(await order()) === JSON.stringify(["C.md", "A.md", "B.md"]), "the Folder in its new order");
    await until(() => JSON.stringify(savedData(home)?.projectLayout?.fileGroups?.[0]?.filePaths) === JSON.stringify([path("C"), path("A"), path("B")]), "the order saved", 30000);

    // A row dragged out of the File Manager lets the pointer through to Next behind it.
    await session.click(".tab-with-add .tab-add-btn");
    await until(async () => (await texts(session, ".tab-add-menu .context-menu-item")).includes("File Manager"), "the add menu");
    await session.execute("[...document.querySelectorAll('.tab-add-menu .context-menu-item')].find((b) => b.textContent === 'File Manager').click();");
    await pressAndMove(`.file-manager .tree-node[data-tree-path="${path("B")}"]`, ".sidebar-list--next");
    await until(() => session.find(".file-manager.file-manager--inert"), "the File Manager inert while the row is dragged out");
    await until(() => session.find(".sidebar-list--next .sidebar-drop-line"), "the drop line in Next");
    await release();
    await until(async () => (await texts(session, "[data-next-path]")).includes("B.md"), "the document in Next");
    expect(await session.find(".file-manager.file-manager--inert")).toBeNull();
    expect(await session.find(".file-manager")).not.toBeNull();
  });

  it("puts the Folders in order by dragging a header, and the Folder hidden from the tab keeps its place", async () => {
    const { home } = seed(["A", "B", "C"], (_dir, p) => ({
      projectLayout: layout(
        [project("p-one", "One", ["g-work", "g-home"])],
        [group("g-work", "Work", [p("A")], "p-one"), group("g-other", "Other", [p("C")]), group("g-home", "Home", [p("B")], "p-one")],
        ["p-one"],
      ),
    }));
    const session = await start(home);
    await dismissOrganize(session);
    const { pressAndMove, release } = pointerDrag(session);
    const names = () => texts(session, ".sidebar-folders > .sidebar-folder .sidebar-folder__name");
    await until(async () => JSON.stringify(await names()) === JSON.stringify(["Work", "Home"]), "the tab's Folders");

    await pressAndMove('[data-group-drop-id="g-home"]', '[data-group-drop-id="g-work"]', -6);
    await until(() => session.find(".sidebar-folders > .sidebar-folder:first-child > .sidebar-drop-line"), "the drop line above the first header");
    await release();
    await until(async () => JSON.stringify(await names()) === JSON.stringify(["Home", "Work"]), "the Folders in their new order");
    const saved = () => JSON.stringify((savedData(home)?.projectLayout?.fileGroups ?? []).map((g: { id: string }) => g.id));
    await until(() => saved() === JSON.stringify(["g-home", "g-other", "g-work"]), "the order saved", 30000);
    expect(await session.find(".sidebar-drop-line")).toBeNull();
  });
});
