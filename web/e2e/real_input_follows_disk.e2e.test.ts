// Other programs (plain shell commands, and this test's own file calls)
// make, rename and delete files in the library while Velmar runs, and the
// user works on with real keys and clicks (xdotool, under a window manager):
// the tree, the Folders list, the planner and the File Manager follow each
// change, a file made outside opens with a click and shows text another
// program adds, and what it writes as it renames the file, a new file dragged onto the planner with the mouse keeps its
// day through a rename outside, and the saved state follows on disk.
import { execFileSync } from "node:child_process";
import { appendFileSync, existsSync, readFileSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, it } from "vitest";
import { AppSession, until } from "./app_session";
import { editorText } from "./document_editor";
import { appStatePath, seedLibrary, expectRows as expectRowsIn, folderRow } from "./layout_library";
import { RealWindow } from "./real_input";

const tree = (path: string) => `.sidebar-tree .tree-node[data-tree-path="${path}"]`;
const managerRow = (path: string) => `.file-manager .tree-node[data-tree-path="${path}"]`;
const dayRow = (day: string, path: string) => `[data-planner-day="${day}"] [data-file-path="${path}"]`;
/** A plain shell command, as another program would run it in the library. */
const sh = (script: string, ...args: string[]) => execFileSync("sh", ["-c", script, "sh", ...args], { timeout: 10000 });

describe("the window following another program's changes, with real keys and clicks", () => {
  const { home, dir, notes } = seedLibrary("velmar-real-follows-");
  let session: AppSession;
  let window: RealWindow;

  const shown = (selector: string): Promise<boolean> => session.execute("return document.querySelector(arguments[0]) !== null;", selector);
  const expectRows = (rows: Record<string, boolean>, what: string, ms?: number) => expectRowsIn(session, rows, what, ms);
  const savedText = () => readFileSync(appStatePath(home), "utf8");

  beforeAll(async () => {
    const saved = JSON.parse(savedText());
    Object.assign(saved.data, {
      appMode: "planner",
      plannerDropDefault: "once",
      expandedGroups: ["group-notes"],
      plannerAssignments: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"].map((day) => ({ day, filePaths: [], plannerTasks: [], boardColumns: [] })),
    });
    writeFileSync(appStatePath(home), JSON.stringify(saved));
    session = await AppSession.start(home.env, [], { windowManager: true });
    window = await RealWindow.of(session);
    await until(() => session.find('[data-planner-day="Tuesday"]'), "the planner week", 60000);
  }, 180_000);
  afterAll(async () => session?.quit());

  const outside = join(dir, "Outside.md");
  const renamed = join(dir, "Renamed.md");
  const fresh = join(notes, "Fresh.md");
  const moved = join(notes, "Moved.md");

  it("shows files made outside in the tree and the Folder, and one dragged onto Tuesday is saved there", async () => {
    sh('printf "# Outside\\n\\nwritten by the shell\\n" > "$1"', outside);
    writeFileSync(fresh, "# Fresh\n");
    await expectRows({ [tree(outside)]: true, [folderRow(fresh)]: true }, "the files made outside in the tree and the Folder");
    await window.drag(tree(outside), '[data-planner-day="Tuesday"]');
    await expectRows({ [dayRow("Tuesday", outside)]: true }, "the dragged file planned on Tuesday");
    await until(() => JSON.parse(savedText()).data.plannerAssignments.find((a: { day: string }) => a.day === "Tuesday")?.filePaths.includes(outside), "Tuesday's file saved", 30000);
  });

  it("opens a file made outside with a click and shows what another program adds to it", async () => {
    await window.click(folderRow(fresh));
    await until(async () => (await editorText(session))?.includes("Fresh"), "Fresh.md in the editor", 30000);
    appendFileSync(fresh, "\nadded by another program\n");
    await until(async () => (await editorText(session))?.includes("added by another program"), "the outside addition in the editor", 30000);
  });

  it("follows files renamed outside in the tree, the Folder, the planner, the editor and the saved state", async () => {
    sh('mv "$1" "$2"', outside, renamed);
    // The open one is written to as it is renamed, both before the watcher looks again.
    renameSync(fresh, moved);
    appendFileSync(moved, "written as it was renamed\n");
    await expectRows(
      { [tree(renamed)]: true, [tree(outside)]: false, [folderRow(moved)]: true, [folderRow(fresh)]: false, [dayRow("Tuesday", renamed)]: true },
      "the renamed files everywhere",
    );
    await until(() => savedText().includes(renamed) && !savedText().includes(outside), "the saved planner with the new name", 30000);
    await until(async () => (await editorText(session))?.includes("written as it was renamed"), "what was written as it was renamed in the editor", 30000);
  });

  it("leaves no row for files deleted outside, in the File Manager opened with clicks either", async () => {
    await window.click(".tab-add-btn");
    await window.clickText(".tab-add-menu .context-menu-item", "File Manager");
    await expectRows({ [managerRow(renamed)]: true, [managerRow(join(dir, "Alpha -- Project"))]: true }, "the File Manager with the library");
    // While it is open: one file deleted by the shell, one by a file call, one made.
    const late = join(dir, "Late.md");
    sh('rm -- "$1" && printf "# Late\\n" > "$2"', renamed, late);
    rmSync(moved);
    await expectRows(
      { [managerRow(renamed)]: false, [managerRow(late)]: true, [tree(renamed)]: false, [tree(late)]: true, [folderRow(moved)]: false, [dayRow("Tuesday", renamed)]: false },
      "the deleted files gone and the new one shown, in the File Manager, the tree, the Folder and the planner",
    );
    await window.press("Escape");
    await until(async () => !(await shown(".file-manager")), "the File Manager to close on Escape", 10000);
    await until(() => ![renamed, moved].some((path) => savedText().includes(path)), "the saved state without the deleted files", 30000);
    for (const path of [renamed, moved]) if (existsSync(path)) throw new Error(`${path} is still on disk`);
  });
});
