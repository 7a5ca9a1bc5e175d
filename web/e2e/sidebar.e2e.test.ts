// The left sidebar as a user meets it: the library tree at first start, a
// folder added through the folder picker, the search, Recent, Pinned and
// Favorites across a restart, moving a document by dragging it, the Today
// list put in order by dragging, and naming documents in place in the tree.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { HEADER_CLICK_DELAY_MS } from "../src/stores/sidebar/headerClicks";
import { AppSession, chooseFromMenu, ELEMENT, makeAppHome, pointerActions, sleep, until, type AppHome } from "./app_session";
import { seedLibrary } from "./layout_library";
import { watchCommands } from "./command_watch";

const EDITOR = ".ProseMirror, textarea.raw-markdown-editor, .raw-markdown-editor textarea";
const configDir = (home: AppHome) => join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
const appStatePath = (home: AppHome) => join(configDir(home), "appstate.json");
const savedData = (home: AppHome) => (existsSync(appStatePath(home)) ? JSON.parse(readFileSync(appStatePath(home), "utf8")).data : null);

function library(home: AppHome): string {
  const dir = join(home.home, "Documents", "Velmar");
  mkdirSync(dir, { recursive: true });
  return dir;
}

const editorText = (session: AppSession): Promise<string | null> =>
  session.execute(
    `const el = document.querySelector(arguments[0]);
     return el ? ("value" in el ? el.value : el.textContent) : null;`,
    EDITOR,
  );
const waitForEditor = (session: AppSession, text: string) =>
  until(async () => (await editorText(session))?.includes(text), `the editor to show ${JSON.stringify(text)}`, 30000);

/** The names of the tree's rows, top to bottom. */
const treeRows = (session: AppSession): Promise<string[]> =>
  session.execute("return [...document.querySelectorAll('.sidebar-tree .tree-node')].sort((a, b) => a.offsetTop - b.offsetTop).map((r) => r.textContent);");
const listRows = (session: AppSession, list: string): Promise<string[]> =>
  session.execute(`return [...document.querySelectorAll('.sidebar-list--${list} .sidebar-list__row')].map((r) => r.textContent);`);
const row = (path: string) => `.tree-node[data-tree-path="${path}"]`;

async function element(session: AppSession, selector: string): Promise<string> {
  return until(() => session.find(selector), selector);
}

const ESCAPE = { actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: "\uE00C" }, { type: "keyUp", value: "\uE00C" }] }] };



describe("the left sidebar", () => {
  const sessions: AppSession[] = [];
  const start = async (home: AppHome, env: Record<string, string> = {}) => {
    const session = await AppSession.start({ ...home.env, ...env });
    sessions.push(session);
    return session;
  };
  const stop = async (home: AppHome) => {
    await sessions.pop()?.quit();
    const lock = join(configDir(home), ".instance.lock");
    await until(() => spawnSync("flock", ["-n", lock, "true"]).status === 0, "the instance to end", 60000);
  };
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.quit();
  });

  it("shows the default library's folders and Markdown files at first start; a click, arrows and Enter open them", async () => {
    const home = makeAppHome();
    const dir = library(home);
    mkdirSync(join(dir, "notes"));
    writeFileSync(join(dir, "notes", "Inner.md"), "# Inner\n\ninside the folder\n");
    writeFileSync(join(dir, "notes", "photo.png"), "png");
    writeFileSync(join(dir, "Plan.md"), "# Plan\n\nthe plan\n");
    writeFileSync(join(dir, "Ideas.markdown"), "# Ideas\n\nsome ideas\n");
    writeFileSync(join(dir, "readme.txt"), "plain");
    const session = await start(home);
    await until(async () => (await treeRows(session)).length === 3, "the library's rows");
    expect(await treeRows(session)).toEqual(["▸notes", "·Ideas.markdown", "·Plan.md"]);

    await session.click(row(join(dir, "Plan.md")));
    await waitForEditor(session, "the plan");

    await session.click(row(join(dir, "notes")));
    await until(async () => (await treeRows(session)).includes("·Inner.md"), "the opened folder's document");
    expect(await treeRows(session)).toEqual(["▾notes", "·Inner.md", "·Ideas.markdown", "·Plan.md"]);
    // The clicked folder row is focused: Down reaches its document, Enter opens it.
    await session.keys("Down", "Enter");
    await waitForEditor(session, "inside the folder");
    await session.keys("Down", "Enter");
    await waitForEditor(session, "some ideas");
    await session.keys("Up", "Up", "Left");
    await until(async () => (await treeRows(session))[0] === "▸notes", "the folder to close");
  });

  it("adds a folder chosen in the folder picker to the tree, and it is still there after a restart", async () => {
    const home = makeAppHome();
    library(home);
    const outside = realpathSync(mkdtempSync(join(tmpdir(), "velmar-connected-")));
    writeFileSync(join(outside, "Elsewhere.md"), "# Elsewhere\n\nfrom another folder\n");
    const script = join(home.home, "picker.json");
    writeFileSync(script, JSON.stringify([outside]));
    const env = { VELMAR_TEST_PICKER_SCRIPT: script };
    let session = await start(home, env);
    // Pressed by the element, not at a point: the sidebar's sections still
    // settle while the saved state loads (Today opens above the tree), which
    // can move the button between WebDriver's look and its press.
    await until(() => session.find("button[aria-label='Open Folder']"), "the Open Folder button");
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    // The Open folder dialog asks how the folder joins the tree.
    await until(() => session.find(".open-folder-dialog"), "the Open folder dialog");
    await session.execute(`[...document.querySelectorAll(".open-folder-dialog button")].find((b) => b.textContent.startsWith("Full tree")).click();`);
    await until(() => session.find(row(join(outside, "Elsewhere.md"))), "the chosen folder's document").catch(async (error) => {
      const grants = await session.invoke("list_native_grants");
      const toast = await session.execute("return document.querySelector('.error-toast')?.textContent ?? null;");
      throw new Error(`${error.message}; the tree shows ${JSON.stringify(await treeRows(session))}; grants ${JSON.stringify(grants)}; toast ${toast}`);
    });
    await session.click(row(join(outside, "Elsewhere.md")));
    await waitForEditor(session, "from another folder");
    await until(() => JSON.stringify(savedData(home)?.fileTree ?? []).includes(outside), "the folder in the saved tree");
    await stop(home);

    session = await start(home, env);
    await until(() => session.find(row(outside)), "the folder after the restart");
    await until(() => session.find(row(join(outside, "Elsewhere.md"))), "the chosen folder's document after the restart").catch(async (error) => {
      throw new Error(`${error.message}; the tree shows ${JSON.stringify(await treeRows(session))}`);
    });
    const grants = (await session.invoke("list_native_grants")).ok as { grants: { role: string; path: string }[] };
    expect(grants.grants).toContainEqual(expect.objectContaining({ role: "workspace", path: outside }));
    await session.click(row(join(outside, "Elsewhere.md")));
    await waitForEditor(session, "from another folder");
  });

  it("searches once after typing stops and opens a file found on disk from the results", async () => {
    const home = makeAppHome();
    const dir = library(home);
    mkdirSync(join(dir, "deep", "er"), { recursive: true });
    writeFileSync(join(dir, "deep", "er", "Hidden.md"), "# Hidden\n\nthe quarterly budget lives here\n");
    writeFileSync(join(dir, "Top.md"), "# Top\n\nnothing\n");
    const session = await start(home);
    await until(async () => (await treeRows(session)).length === 2, "the library's rows");
    // Every native call the page makes is noted, in order, as the bridge sends it.
    await session.execute("window.__calls = [];");
    await watchCommands(session, "(name, args) => window.__calls.push([name, args])");
    const searchCalls = (): Promise<[string, any][]> =>
      session.execute("return window.__calls.filter(([n]) => n === 'search_files_v2' || n === 'cancel_search');");

    await session.click("button[aria-label='Search files']");
    await element(session, ".sidebar-search__field");
    await session.keys("quar", "terly");
    await until(() => session.find(`.sidebar-search-result[data-search-path="${join(dir, "deep", "er", "Hidden.md")}"]`), "the search result");
    const calls = await searchCalls();
    const searches = calls.filter(([name]) => name === "search_files_v2");
    const last = searches[searches.length - 1]![1];
    expect(last).toMatchObject({ query: "quarterly", folderPaths: [dir] });
    expect(last.requestId).toMatch(/^sidebar-search-\d+-\d+$/);
    // The driver's two bursts of keys can arrive more than 300 ms apart on a
    // loaded machine, which is a pause: only then does an earlier search run,
    // for what was typed so far (the exact timing and the cancelling of a
    // running search are checked with a controlled clock in the unit tests).
    for (const [, early] of searches.slice(0, -1)) expect("quarterly".startsWith(early.query)).toBe(true);
    // Chips choose which matches count: content off, the result goes.
    await session.execute("[...document.querySelectorAll('.sidebar-chip')].find((c) => c.textContent === 'content').click();");
    await until(async () => (await session.execute("return document.querySelector('.sidebar-search__results').textContent;")) === "No results", "no results");
    await session.execute("[...document.querySelectorAll('.sidebar-chip')].find((c) => c.textContent === 'content').click();");

    await session.click(`.sidebar-search-result[data-search-path="${join(dir, "deep", "er", "Hidden.md")}"]`);
    await waitForEditor(session, "the quarterly budget");
    await session.click(".sidebar-search__field");
    await session.command("POST", "/actions", ESCAPE);
    await until(async () => (await session.find(".sidebar-search")) === null, "the search to close");
    await until(async () => (await treeRows(session)).length === 2, "the tree again");
  });

  it("searches the folders of documents a Folder lists from elsewhere, lets the Folders list count only its saved fields, colours the tree's folders and makes a folder from the search row", async () => {
    const { home, dir, alpha, notes } = seedLibrary("velmar-sidebar-search-");
    const far = join(dir, "..", "Elsewhere", "Heron.md");
    mkdirSync(join(dir, "..", "Elsewhere"));
    writeFileSync(far, "# Heron\n\nthe grey heron nests by the pond\n");
    const saved = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    saved.data.projectLayout.fileGroups[0].filePaths.push(far);
    Object.assign(saved.data, {
      expandedGroups: ["group-notes"],
      folderColors: { [alpha]: "#00ff00" },
      // The Folders list's own search switches leave out text matches.
      fileManagerFilters: { projectId: null, groupId: null, searchQuery: "", searchFields: { name: true, content: false, notes: true, tasks: true, resources: true } },
    });
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    const session = await start(home);
    await element(session, `[data-group-file="${far}"]`);
    const iconColor = () => session.execute("return document.querySelector(arguments[0])?.style.color ?? null;", `.sidebar-tree ${row(alpha)} .tree-node__icon`);
    await until(async () => (await iconColor()) === "rgb(0, 255, 0)", "the Project folder's colour on its tree icon");

    await session.click("button[aria-label='Search files']");
    await element(session, ".sidebar-search__field");
    await session.keys("heron nests");
    // Found on disk beside the library, in the folder of a document the Folder lists.
    await until(() => session.find(`.sidebar-search-result[data-search-path="${far}"]`), "the document found outside the library");
    // Only its text matched, which the Folders list's saved switches do not count.
    expect(await session.find(`[data-group-file="${far}"]`)).toBeNull();
    expect(await session.find(".sidebar-folder[data-group-id='group-notes']")).toBeNull();

    await session.click("button[aria-label='New file or folder']");
    await until(async () => (await session.execute("return [...document.querySelectorAll('.context-menu .context-menu-item')].map((b) => b.textContent);"))?.join() === "New File,New Folder", "the New file or folder menu");
    await session.execute("[...document.querySelectorAll('.context-menu .context-menu-item')].find((b) => b.textContent === 'New Folder').click();");
    await element(session, "input[aria-label='folder name']");
    await session.click("input[aria-label='folder name']");
    await session.keys("Fresh", "Enter");
    await until(() => existsSync(join(dir, "Fresh")), "the new folder in the library folder", 30000);
    expect(existsSync(notes)).toBe(true);
  });

  it("fills Recent as documents open and keeps Pinned and Favorites across a restart", async () => {
    const home = makeAppHome();
    const dir = library(home);
    const names = ["One", "Two", "Three", "Four", "Five", "Six", "Seven"];
    for (const name of names) writeFileSync(join(dir, `${name}.md`), `# ${name}\n\nbody of ${name}\n`);
    let session = await start(home);
    await until(async () => (await treeRows(session)).length === 7, "the library's rows");
    for (const name of names) {
      await session.click(row(join(dir, `${name}.md`)));
      await waitForEditor(session, `body of ${name}`);
    }
    await until(async () => (await listRows(session, "recent")).length === 5, "five Recent rows");
    expect(await listRows(session, "recent")).toEqual(["Seven.md", "Six.md", "Five.md", "Four.md", "Three.md"]);
    await session.click(".sidebar-list--recent .sidebar-list__more");
    expect(await listRows(session, "recent")).toHaveLength(7);
    await session.execute("document.querySelector('.sidebar-list--recent .sidebar-list__more').textContent === 'Show less' || (() => { throw new Error('no Show less'); })();");
    await session.click(`.sidebar-list--recent .sidebar-list__row[data-list-path="${join(dir, "Two.md")}"]`);
    await waitForEditor(session, "body of Two");

    await chooseFromMenu(session, row(join(dir, "One.md")), "Pin");
    await chooseFromMenu(session, row(join(dir, "Three.md")), "Favorite");
    expect(await listRows(session, "pinned")).toEqual(["One.md"]);
    expect(await listRows(session, "favorites")).toEqual(["Three.md"]);
    await until(() => savedData(home)?.pinnedFiles?.includes(join(dir, "One.md")), "the pinned file saved", 30000);
    await until(() => savedData(home)?.favoritesByScope?.__all__?.includes(join(dir, "Three.md")), "the favourite saved", 30000);
    await stop(home);

    session = await start(home);
    await until(async () => (await listRows(session, "pinned")).length === 1, "Pinned after the restart");
    expect(await listRows(session, "pinned")).toEqual(["One.md"]);
    expect(await listRows(session, "favorites")).toEqual(["Three.md"]);
    expect((await listRows(session, "recent"))[0]).toBe("Two.md");
    await session.click(`.sidebar-list--pinned .sidebar-list__row[data-list-path="${join(dir, "One.md")}"]`);
    await waitForEditor(session, "body of One");
  });

  it("lists each Folder's documents; a header click opens it, a double click focuses it", async () => {
    const home = makeAppHome();
    const dir = library(home);
    mkdirSync(join(dir, "Work"));
    for (const name of ["Alpha", "Beta"]) writeFileSync(join(dir, "Work", `${name}.md`), `# ${name}\n\nbody of ${name}\n`);
    writeFileSync(join(dir, "Home.md"), "# Home\n\nat home\n");
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    const group = (id: string, name: string, filePaths: string[]) => ({ id, name, filePaths, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", projectId: null });
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: dir,
        expandedGroups: [],
        projectLayout: {
          version: 1,
          migrationStatus: "pending",
          projects: [],
          fileGroups: [group("g-work", "Work", [join(dir, "Work", "Beta.md"), join(dir, "Work", "Alpha.md")]), group("g-home", "Home", [join(dir, "Home.md")])],
          disconnectedGroups: [],
          activeProjectIds: [],
        },
      },
    }));
    const session = await start(home);
    const headers = (): Promise<string[]> => session.execute("return [...document.querySelectorAll('.sidebar-folder__name')].map((n) => n.textContent);");
    const groupFiles = (): Promise<string[]> => session.execute("return [...document.querySelectorAll('[data-group-file]')].map((n) => n.textContent);");
    await until(async () => (await headers()).length === 2, "the Folders");
    expect(await groupFiles()).toEqual([]);
    await session.click(".sidebar-folder[data-group-id='g-work'] .sidebar-folder__header");
    await until(async () => (await groupFiles()).length === 2, "the opened Folder's documents");
    expect(await groupFiles()).toEqual(["Beta.md", "Alpha.md"]);
    await session.click(`[data-group-file="${join(dir, "Work", "Alpha.md")}"]`);
    await waitForEditor(session, "body of Alpha");
    await until(() => savedData(home)?.expandedGroups?.includes("g-work"), "the open Folder saved", 30000);

    // The double click's events in one go: the engine makes a double click
    // only of two clicks close in time, which WebDriver on a loaded machine
    // does not keep.
    await session.execute(
      `const header = document.querySelector(arguments[0]);
       for (const [type, detail] of [["click", 1], ["click", 2], ["dblclick", 2]])
         header.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, detail }));`,
      ".sidebar-folder[data-group-id='g-home'] .sidebar-folder__header",
    );
    await until(async () => JSON.stringify(await headers()) === JSON.stringify(["Home"]), "only the focused Folder");
    // A page timer set now fires after any toggle the clicks could have left pending.
    await session.executeAsync("setTimeout(arguments[arguments.length - 1], arguments[0]);", HEADER_CLICK_DELAY_MS + 50);
    // Focused, not toggled: it shows its document and was never saved as opened.
    expect(await groupFiles()).toEqual(["Home.md"]);
    expect(savedData(home)?.expandedGroups ?? []).not.toContain("g-home");
    await session.click("button[aria-label='Show all folders']");
    await until(async () => (await headers()).length === 2, "every Folder again");
  });

  it("moves a dragged document into the folder it is dropped on; the open document follows; Escape cancels", async () => {
    const home = makeAppHome();
    const dir = library(home);
    mkdirSync(join(dir, "Archive"));
    mkdirSync(join(dir, "Drafts"));
    writeFileSync(join(dir, "Move me.md"), "# Move me\n\nthis one travels\n");
    writeFileSync(join(dir, "Stay.md"), "# Stay\n\nthis one stays\n");
    const session = await start(home);
    await until(async () => (await treeRows(session)).length === 4, "the library's rows");
    await session.click(row(join(dir, "Move me.md")));
    await waitForEditor(session, "this one travels");

    const drag = async (from: string, to: string, marked = ".tree-node--drag-over-inside", beforeRelease?: () => Promise<void>) => {
      const source = await element(session, row(from));
      const target = await element(session, to.startsWith("/") ? row(to) : to);
      await session.command("POST", "/actions", pointerActions([
        { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 0 },
        { type: "pointerDown", button: 0 },
        { type: "pointerMove", origin: { [ELEMENT]: source }, x: 0, y: 12, duration: 50 },
        { type: "pointerMove", origin: { [ELEMENT]: target }, x: 0, y: 0, duration: 100 },
      ]));
      await until(async () => (await session.find(marked)) !== null, "the target under the pointer marked");
      await beforeRelease?.();
      await session.command("POST", "/actions", pointerActions([{ type: "pointerUp", button: 0 }]));
      await session.command("DELETE", "/actions");
    };

    // Escape during the drag: nothing moves and the release opens nothing.
    await drag(join(dir, "Stay.md"), join(dir, "Drafts"), undefined, async () => {
      await session.command("POST", "/actions", ESCAPE);
      await until(async () => (await session.find(".tree-node--drag-over-inside")) === null, "the highlight to clear");
    });
    await sleep(300);
    expect(existsSync(join(dir, "Stay.md"))).toBe(true);
    expect(existsSync(join(dir, "Drafts", "Stay.md"))).toBe(false);
    expect(await editorText(session)).toContain("this one travels");

    await drag(join(dir, "Move me.md"), join(dir, "Archive"));
    await until(() => existsSync(join(dir, "Archive", "Move me.md")), "the file moved on disk");
    expect(existsSync(join(dir, "Move me.md"))).toBe(false);
    await until(() => session.find(`${row(join(dir, "Archive", "Move me.md"))}.tree-node--active`), "the moved row shown as the open document");
    // The open document follows: an edit lands in the moved file.
    const editor = await element(session, EDITOR);
    await session.command("POST", `/element/${editor}/value`, { text: " edited" });
    await until(() => readFileSync(join(dir, "Archive", "Move me.md"), "utf8").includes("edited"), "the edit saved in the moved file", 30000);
    expect(existsSync(join(dir, "Move me.md"))).toBe(false);
    await until(() => savedData(home)?.recentFiles?.[0] === join(dir, "Archive", "Move me.md"), "Recent following the move", 30000);

    // Onto the Next list: the document joins Next and nothing moves on disk.
    await drag(join(dir, "Stay.md"), ".sidebar-list--next", ".sidebar-drop-line");
    await until(async () => (await listRows(session, "next")).includes("Stay.md"), "the document in Next");
    expect(existsSync(join(dir, "Stay.md"))).toBe(true);
    await until(() => savedData(home)?.nextFiles?.includes(join(dir, "Stay.md")), "Next saved", 30000);

    // Renamed by another program: Next follows it, on screen and saved.
    renameSync(join(dir, "Stay.md"), join(dir, "Stayed.md"));
    await until(async () => (await listRows(session, "next")).includes("Stayed.md"), "Next following the outside rename", 30000);
    await until(() => savedData(home)?.nextFiles?.includes(join(dir, "Stayed.md")), "Next saved with the new path", 30000);
    expect(savedData(home)?.nextFiles).not.toContain(join(dir, "Stay.md"));
  });

  it("opens Today on launch with today's planned documents; a drag reorders the day and the order survives a restart", async () => {
    const home = makeAppHome();
    const dir = library(home);
    for (const name of ["Alpha", "Beta", "Gamma"]) writeFileSync(join(dir, `${name}.md`), `# ${name}\n\nbody of ${name}\n`);
    const weekday = new Date().toLocaleDateString("en-US", { weekday: "long" });
    const planned = ["Alpha", "Beta", "Gamma"].map((name) => join(dir, `${name}.md`));
    const days = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];
    mkdirSync(configDir(home), { recursive: true, mode: 0o700 });
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: dir,
        startOnToday: true,
        projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
        plannerAssignments: days.map((day) => ({ day, filePaths: day === weekday ? planned : [], plannerTasks: [], boardColumns: [] })),
      },
    }));
    const todayRows = (session: AppSession): Promise<string[]> =>
      session.execute("return [...document.querySelectorAll('.sidebar-list--today [data-today-path]')].map((r) => r.textContent);");
    const savedDay = () => (savedData(home)?.plannerAssignments as { day: string; filePaths: string[] }[] | undefined)?.find((d) => d.day === weekday)?.filePaths;

    let session = await start(home);
    await until(async () => (await todayRows(session)).length === 3, "Today's rows");
    expect(await todayRows(session)).toEqual(["Alpha.md", "Beta.md", "Gamma.md"]);
    await session.click(`[data-today-path="${planned[1]}"]`);
    await waitForEditor(session, "body of Beta");

    // Gamma dragged above Alpha: the drop line shows, the release puts it first and opens nothing.
    const gamma = await element(session, `[data-today-path="${planned[2]}"]`);
    const alpha = await element(session, `[data-today-path="${planned[0]}"]`);
    await session.command("POST", "/actions", pointerActions([
      { type: "pointerMove", origin: { [ELEMENT]: gamma }, x: 0, y: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: { [ELEMENT]: gamma }, x: 0, y: -12, duration: 50 },
      { type: "pointerMove", origin: { [ELEMENT]: alpha }, x: 0, y: -4, duration: 100 },
    ]));
    await until(() => session.find(".sidebar-list--today .sidebar-drop-line"), "the drop line");
    await session.command("POST", "/actions", pointerActions([{ type: "pointerUp", button: 0 }]));
    await session.command("DELETE", "/actions");
    await until(async () => (await todayRows(session))[0] === "Gamma.md", "Gamma first");
    expect(await todayRows(session)).toEqual(["Gamma.md", "Alpha.md", "Beta.md"]);
    expect(await editorText(session)).toContain("body of Beta");
    await until(() => JSON.stringify(savedDay()) === JSON.stringify([planned[2], planned[0], planned[1]]), "the day's new order saved");
    await stop(home);

    session = await start(home);
    await until(async () => (await todayRows(session)).length === 3, "Today on launch after the restart");
    expect(await todayRows(session)).toEqual(["Gamma.md", "Alpha.md", "Beta.md"]);

    // A document named in the panel is created in the library and planned for today.
    await session.execute("[...document.querySelectorAll('.sidebar-list--today button')].find((b) => b.textContent === 'New file in Today').click();");
    await element(session, ".sidebar-list--today input[aria-label='New file name']");
    await session.keys("Errand", "Enter");
    await until(() => existsSync(join(dir, "Errand.md")), "the new file on disk");
    await until(async () => (await todayRows(session)).includes("Errand.md"), "the new document in Today");
    await until(() => savedDay()?.includes(join(dir, "Errand.md")), "the new document planned for today");
    await session.click("button[aria-label='Close Today']");
    await until(async () => (await session.find(".sidebar-list--today")) === null, "Today to close");
  });

  it("renames a document in place from its menu, the open document following; the folder's + names a new document", async () => {
    const home = makeAppHome();
    const dir = library(home);
    mkdirSync(join(dir, "Notes"));
    writeFileSync(join(dir, "Notes", "Inside.md"), "# Inside\n");
    writeFileSync(join(dir, "Plan.md"), "# Plan\n\nthe plan\n");
    const session = await start(home);
    await until(async () => (await treeRows(session)).length === 2, "the library's rows");
    await session.click(row(join(dir, "Plan.md")));
    await waitForEditor(session, "the plan");

    await chooseFromMenu(session, row(join(dir, "Plan.md")), "Rename");
    const renameField = "input[aria-label='Rename file']";
    await element(session, renameField);
    expect(await session.execute("return document.activeElement?.value;")).toBe("Plan");
    await session.keys("Backspace", "Backspace", "Backspace", "Backspace", "Budget", "Enter");
    await until(() => existsSync(join(dir, "Budget.md")), "the file renamed on disk");
    expect(existsSync(join(dir, "Plan.md"))).toBe(false);
    await until(() => session.find(`${row(join(dir, "Budget.md"))}.tree-node--active`), "the renamed row shown as the open document");
    expect(await session.find(renameField)).toBeNull();
    // The open document follows: an edit lands in the renamed file.
    const editor = await element(session, EDITOR);
    await session.command("POST", `/element/${editor}/value`, { text: " edited" });
    await until(() => readFileSync(join(dir, "Budget.md"), "utf8").includes("edited"), "the edit saved in the renamed file", 30000);
    expect(existsSync(join(dir, "Plan.md"))).toBe(false);

    // The tree's own button: a Folders list showing a Folder of that name has one too.
    await session.click(`${row(join(dir, "Notes"))} button[aria-label='New file in Notes']`);
    const nameField = "input[aria-label='New file name']";
    await element(session, nameField);
    // The folder opens to hold the row, which sits after its entries (the field can show a moment before the folder's rows).
    const opened = ["▾Notes", "·Inside.md", "·", "·Budget.md"];
    await until(async () => JSON.stringify(await treeRows(session)) === JSON.stringify(opened), "the folder opened around the new name's row", 30000).catch(async (error) => {
      throw new Error(`${error.message}; the tree shows ${JSON.stringify(await treeRows(session))}`);
    });
    await session.keys("Fresh", "Enter");
    await until(() => existsSync(join(dir, "Notes", "Fresh.md")), "the new file on disk");
    await until(() => session.find(`${row(join(dir, "Notes", "Fresh.md"))}.tree-node--active`), "the new document open");
    expect(await session.find(nameField)).toBeNull();
    expect(readFileSync(join(dir, "Notes", "Fresh.md"), "utf8")).toBe("");
    // A start, a rename, a saved edit and a new document, each waited for on
    // disk and in the tree: on two loaded cores that can pass two minutes.
  }, 240_000);
});
