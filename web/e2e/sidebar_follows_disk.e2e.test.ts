// Other programs make, rename and delete files in the library while Velmar
// runs (plain writes, renames and deletions from this test process): the
// sidebar tree, the Folders list, the File Manager and the planner follow,
// with no row left for a file that is gone; the tree is still current after
// a restart; and a document locked in the app shows its new name at once,
// in its Folder and at the library's top, and still after the page reloads.
// One app (with a keyring of its own, for the lock) goes through the steps in
// order, each going on from where the one before left it.
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, appProcessIds, chooseFromMenu, dragElement, privateDesktop, until } from "./app_session";
import { appStatePath, findNow, marker, reloadPage, seedLibrary, expectRows as expectRowsIn, folderRow } from "./layout_library";

const tree = (path: string) => `.sidebar-tree .tree-node[data-tree-path="${path}"]`;
const managerRow = (path: string) => `.file-manager .tree-node[data-tree-path="${path}"]`;
const dayRow = (day: string, path: string) => `[data-planner-day="${day}"] [data-file-path="${path}"]`;

/** Whether the app's own inotify watches hold `folder` (read from /proc: the core's watcher, not the page, is what counts). */
function appWatches(home: string, folder: string): boolean {
  const inode = ` ino:${statSync(folder).ino.toString(16)} `;
  for (const pid of appProcessIds(home)) {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      try {
        if (readlinkSync(`/proc/${pid}/fd/${fd}`) !== "anon_inode:inotify") continue;
        if (readFileSync(`/proc/${pid}/fdinfo/${fd}`, "utf8").split("\n").some((line) => line.startsWith("inotify ") && line.includes(inode))) return true;
      } catch {
        // the descriptor closed while we looked
      }
    }
  }
  return false;
}

describe("the sidebar following the disk", () => {
  const library = seedLibrary("velmar-follows-");
  const { home, dir, notes } = library;
  const idea = join(notes, "Idea.md");
  // Shown from the start, and deleted while the app runs.
  const old = join(dir, "Old.md");
  const draft = join(notes, "Draft.md");
  // Shown from the start at the library's top, and locked while the app runs.
  const top = join(dir, "Top.md");
  let desktop: ReturnType<typeof privateDesktop>;
  let session: AppSession;

  const expectRows = (rows: Record<string, boolean>, what: string, ms?: number) => expectRowsIn(session, rows, what, ms);
  const start = async () => {
    session = await AppSession.start(desktop.env);
    await until(() => session.find('[data-planner-day="Monday"]'), "the planner week", 60000);
    await until(() => appWatches(home.home, dir) && appWatches(home.home, notes), "the app watching the library and the Folder's folder", 60000);
  };

  beforeAll(async () => {
    desktop = privateDesktop(home);
    writeFileSync(old, "# Old\n");
    writeFileSync(draft, "# Draft\n");
    writeFileSync(top, "# Top\n");
    const saved = JSON.parse(readFileSync(appStatePath(home), "utf8"));
    saved.data.projectLayout.fileGroups[0].filePaths.push(draft);
    Object.assign(saved.data, {
      appMode: "planner",
      plannerDropDefault: "once",
      expandedGroups: ["group-notes"],
      plannerAssignments: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"].map((day) => ({
        day, filePaths: { Monday: [idea], Wednesday: [old, draft] }[day] ?? [], plannerTasks: [], boardColumns: [],
      })),
    });
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    await start();
  }, 180_000);
  afterAll(async () => {
    await session?.quit();
    desktop?.stop();
  });

  const outside = join(dir, "Outside.md");
  const renamed = join(dir, "Renamed.md");
  const fresh = join(notes, "Fresh.md");
  const moved = join(notes, "Moved.md");

  it("shows a file made in the library's top folder and one made in a Folder's folder, and the new file can be planned", async () => {
    writeFileSync(outside, "# Outside\n");
    writeFileSync(fresh, "# Fresh\n");
    await expectRows({ [tree(outside)]: true, [folderRow(fresh)]: true }, "the new files in the tree and the Folder");
    await dragElement(session, await until(() => findNow(session, tree(outside)), "the new row"), await until(() => findNow(session, '[data-planner-day="Tuesday"]'), "Tuesday"));
    await expectRows({ [dayRow("Tuesday", outside)]: true }, "the new file planned on Tuesday");
  });

  it("follows files renamed outside in the tree, the Folder and the planner", async () => {
    renameSync(outside, renamed);
    renameSync(fresh, moved);
    await expectRows(
      { [tree(renamed)]: true, [tree(outside)]: false, [folderRow(moved)]: true, [folderRow(fresh)]: false, [dayRow("Tuesday", renamed)]: true },
      "the renamed files everywhere",
    );
  });

  it("leaves no row for a deleted file in the tree, the Folder, the planner or the File Manager, so none can be dragged onto the planner", async () => {
    await expectRows({ [tree(old)]: true, [folderRow(draft)]: true, [dayRow("Wednesday", old)]: true, [dayRow("Wednesday", draft)]: true }, "the files to delete, shown");
    for (const path of [old, draft, renamed, moved]) rmSync(path, { force: true });
    const gone = [tree(old), folderRow(draft), dayRow("Wednesday", old), dayRow("Wednesday", draft), tree(renamed), folderRow(moved), dayRow("Tuesday", renamed)];
    await expectRows({ ...Object.fromEntries(gone.map((row) => [row, false])), [tree(join(dir, "Alpha -- Project"))]: true }, "the deleted files gone from the sidebar and the planner");
    await session.click(".tab-add-btn");
    await until(async () => (await session.execute("return [...document.querySelectorAll('.tab-add-menu .context-menu-item')].some((b) => b.textContent === 'File Manager');")) === true, "the add menu");
    await session.execute("[...document.querySelectorAll('.tab-add-menu .context-menu-item')].find((b) => b.textContent === 'File Manager').click();");
    await expectRows(
      { [managerRow(join(dir, "Alpha -- Project"))]: true, ...Object.fromEntries([old, draft, renamed, moved].map((path) => [managerRow(path), false])) },
      "the File Manager without the deleted files",
    );
    await session.keys("Escape");
    await until(async () => (await session.find(".file-manager")) === null, "the File Manager to close");
    // Nothing saved names them any more either.
    await until(() => ![old, draft].some((path) => readFileSync(appStatePath(home), "utf8").includes(path)), "the saved state without the deleted files", 30000);
  });

  it("shows the current tree after a restart, with a file made while the app was closed", async () => {
    await session.quit();
    const whileClosed = join(dir, "While closed.md");
    writeFileSync(whileClosed, "# While closed\n");
    await start();
    await expectRows({ [tree(whileClosed)]: true, [tree(old)]: false, [tree(renamed)]: false, [tree(outside)]: false, [folderRow(idea)]: true }, "the current tree after the restart");
    // And it goes on following: a file deleted now leaves at once.
    rmSync(whileClosed);
    await expectRows({ [tree(whileClosed)]: false }, "the file deleted after the restart gone");
  }, 180_000);

  it("shows a document locked in the app under its new name at once, in its Folder and on its planner day", async () => {
    // The keyring may still be starting: setup is retried until it answers.
    await until(async () => (await session.invoke("locked_files_setup", { pin: "2468" })).ok, "locked-files setup");
    await chooseFromMenu(session, folderRow(idea), "Lock with PIN…");
    await until(() => session.find(".lock-dialog"), "the lock dialog");
    await session.click(".lock-dialog .dialog-button--primary");
    const locked = `${idea.slice(0, -3)}.mdlock`;
    await until(async () => (await session.find(".lock-dialog")) === null, "the dialog to close");
    await expectRows(
      { [folderRow(locked)]: true, [folderRow(idea)]: false, [dayRow("Monday", locked)]: true, [dayRow("Monday", idea)]: false },
      "the locked document's new name",
      5000,
    );
  });

  it("shows a document at the library's top, locked in the app, under its new name in the tree at once and after a reload", async () => {
    const written = join(dir, "Written.md");
    await expectRows({ [tree(top)]: true }, "the document at the top");
    await chooseFromMenu(session, tree(top), "Lock with PIN…");
    await until(() => session.find(".lock-dialog"), "the lock dialog");
    await session.click(".lock-dialog .dialog-button--primary");
    await until(async () => (await session.find(".lock-dialog")) === null, "the dialog to close");
    const locked = join(dir, "Top.mdlock");
    await until(() => existsSync(locked) && !existsSync(top), "Top.md locked on disk", 30000);
    await expectRows({ [tree(locked)]: true, [tree(top)]: false }, "the locked document's new name in the tree", 5000);
    // The page read again finds the library as it is on disk, with a file another program wrote meanwhile.
    writeFileSync(written, "# Written\n");
    await reloadPage(session);
    await expectRows({ [tree(locked)]: true, [tree(top)]: false, [tree(written)]: true }, "the tree after the reload");
  });

  it("lists a Project and a Folder made outside while it runs, without a restart", async () => {
    const gamma = join(dir, "Gamma -- Project");
    const ideas = join(library.alpha, "Ideas -- Folder");
    mkdirSync(gamma);
    writeFileSync(join(gamma, ".velmar-project.json"), marker("project", "project-gamma"));
    mkdirSync(ideas);
    writeFileSync(join(ideas, ".velmar-group.json"), marker("group", "group-ideas"));
    await until(() => {
      const layout = JSON.parse(readFileSync(appStatePath(home), "utf8")).data.projectLayout;
      return layout.projects.some((p: { id: string }) => p.id === "project-gamma") && layout.fileGroups.some((f: { id: string }) => f.id === "group-ideas");
    }, "the saved layout with the new Project and Folder", 60000);
    await until(() => findNow(session, '[data-group-id="group-ideas"]'), "the new Folder in the Folders list", 60000);
    const notice = "Added the Project “Gamma”, Folder “Ideas”, made outside Velmar.";
    await until(async () => ((await session.execute("return document.querySelector('.error-toast')?.textContent ?? '';").catch(() => "")) as string).includes(notice), "the notice naming them", 30000);
  }, 120_000);
});
