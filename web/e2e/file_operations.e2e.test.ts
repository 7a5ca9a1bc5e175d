// Everyday file operations from the running app's menus: duplicating a
// Folder's document beside it, the Inbox, archiving with Undo, Done flags;
// connecting folders with a Project chosen; saving that waits for a
// folder permission check to pass.
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, chooseFromMenu, clickText, dragElement, makeAppHome, until, type AppHome } from "./app_session";
import { appStatePath, findNow, savedData, seedLibrary, type Library } from "./layout_library";

const PLAN = "# Plan\n\nThe first steps.\n";

describe("file operations", () => {
  let home: AppHome;
  let dir: string;
  let session: AppSession;
  let picker: string;
  const path = (name: string) => join(dir, "Work", name);
  const saved = () => JSON.parse(readFileSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app", "appstate.json"), "utf8")).data;
  const folderRow = (file: string) => `[data-group-file="${file}"]`;
  const folderFiles = (): string[] => saved().projectLayout?.fileGroups?.[0]?.filePaths ?? [];
  const pressUndo = async (message: string) => {
    const press = `const toast = [...document.querySelectorAll(".undo-toast:not(.error-toast) .undo-toast-message")].find((m) => m.textContent.trim() === arguments[0]);
      if (!toast) return false; toast.closest("button").click(); return true;`;
    await until(() => session.execute(press, message), `the undo toast "${message}"`, 30000);
  };

  beforeAll(async () => {
    home = makeAppHome();
    dir = join(home.home, "Documents", "Velmar");
    mkdirSync(join(dir, "Work"), { recursive: true });
    writeFileSync(path("Plan.md"), PLAN);
    writeFileSync(path("Later.md"), "# Later\n");
    writeFileSync(path("Old.md"), "# Old\n");
    mkdirSync(join(dir, "Inbox"));
    writeFileSync(join(dir, "Inbox", "Idea.md"), "# Idea\n");
    const config = join(home.env.XDG_CONFIG_HOME, "com.velmar.app");
    mkdirSync(config, { recursive: true, mode: 0o700 });
    const group = { id: "g-work", name: "Work", filePaths: [path("Plan.md"), path("Later.md"), path("Old.md")], createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", projectId: null };
    writeFileSync(
      join(config, "appstate.json"),
      JSON.stringify({
        schemaVersion: 2,
        data: {
          homeFolder: dir,
          expandedGroups: ["g-work"],
          plannerModules: [{ id: "backlog", kind: "backlog" }],
          showTracker: true,
          projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [group], disconnectedGroups: [], activeProjectIds: [] },
        },
      }),
    );
    picker = join(home.home, "picker.json");
    writeFileSync(picker, "null");
    session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: picker }, [path("Later.md")]);
  }, 120000);
  afterAll(async () => session?.quit());

  it("duplicates a Folder's document beside it and lists the copy right after it", async () => {
    await chooseFromMenu(session, folderRow(path("Plan.md")), "Duplicate");
    const copy = path("Plan copy.md");
    await until(() => {
      try {
        return readFileSync(copy, "utf8") === PLAN;
      } catch {
        return false;
      }
    }, "the copy on disk", 30000);
    await until(() => folderFiles().includes(copy), "the saved Folder with the copy", 30000);
    expect(folderFiles().slice(0, 3)).toEqual([path("Plan.md"), copy, path("Later.md")]);
    expect(readFileSync(path("Plan.md"), "utf8")).toBe(PLAN);
  });

  it("adds a document to the Inbox as a link, once", async () => {
    await chooseFromMenu(session, folderRow(path("Later.md")), "Add to Inbox");
    await until(() => (saved().inboxLinks ?? []).includes(path("Later.md")), "the saved Inbox link", 30000);
    await chooseFromMenu(session, folderRow(path("Later.md")), "Remove from Inbox");
    await until(() => !(saved().inboxLinks ?? []).includes(path("Later.md")), "the link removed", 30000);
  });

  it("archives a plain document under a dated name, out of its Folder, and Undo puts it back in its place", async () => {
    const before = folderFiles();
    await chooseFromMenu(session, folderRow(path("Old.md")), "Archive");
    const archived = await until(() => (existsSync(join(dir, "Archived")) ? readdirSync(join(dir, "Archived")).find((name) => /^Archived \d{1,2} [A-Z][a-z]{2} \d{4} Old\.md$/.test(name)) : undefined), "the archived file", 30000);
    expect(existsSync(path("Old.md"))).toBe(false);
    expect(readFileSync(join(dir, "Archived", archived), "utf8")).toBe("# Old\n");
    await until(() => !JSON.stringify(saved()).includes(path("Old.md")), "the saved lists without the document", 30000);
    await pressUndo("Archived Old.md");
    await until(() => existsSync(path("Old.md")), "the document back in place", 30000);
    await until(() => JSON.stringify(folderFiles()) === JSON.stringify(before), "the Folder as it was", 30000);
  });

  it("moves a document lying in the Inbox folder out to the library folder, and Undo moves it back", async () => {
    const idea = join(dir, "Inbox", "Idea.md");
    await until(() => session.find(`[data-tree-path="${join(dir, "Inbox")}"]`), "the Inbox folder in the tree", 30000);
    await session.execute(`document.querySelector(arguments[0]).click();`, `[data-tree-path="${join(dir, "Inbox")}"]`);
    await chooseFromMenu(session, `[data-tree-path="${idea}"]`, "Remove from Inbox");
    await until(() => existsSync(join(dir, "Idea.md")), "the document in the library folder", 30000);
    expect(existsSync(idea)).toBe(false);
    await pressUndo("Removed from Inbox");
    await until(() => existsSync(idea), "the document back in the Inbox folder", 30000);
    expect(existsSync(join(dir, "Idea.md"))).toBe(false);
  });

  it("marks a document done in its file, and Undo unmarks it; the menu of a done document offers to mark it not done", async () => {
    await chooseFromMenu(session, folderRow(path("Later.md")), "Mark as Done");
    await until(() => /todoDone: true/.test(readFileSync(path("Later.md"), "utf8")), "the done flag on disk", 30000);
    expect(readFileSync(path("Later.md"), "utf8")).toMatch(/todoDoneAt: /);
    await pressUndo("Marked as done");
    await until(() => /todoDone: false/.test(readFileSync(path("Later.md"), "utf8")), "the flag undone on disk", 30000);
    await chooseFromMenu(session, folderRow(path("Later.md")), "Mark as Done");
    await until(() => /todoDone: true/.test(readFileSync(path("Later.md"), "utf8")), "the done flag on disk again", 30000);
    await chooseFromMenu(session, folderRow(path("Later.md")), "Mark as Not Done");
    await until(() => /todoDone: false/.test(readFileSync(path("Later.md"), "utf8")), "the flag cleared from the menu", 30000);
  });

  it("connects a single file chosen in the File Manager to the tree, once", async () => {
    const outside = join(home.home, "Elsewhere", "Outside.md");
    mkdirSync(join(home.home, "Elsewhere"));
    writeFileSync(outside, "# Outside\n");
    writeFileSync(picker, JSON.stringify([outside]));
    await session.execute("document.querySelector('.tab-add-btn').click();");
    await until(async () => (await session.execute("return [...document.querySelectorAll('.tab-add-menu .context-menu-item')].some((b) => b.textContent === 'File Manager');")) === true, "the add menu");
    await session.execute("[...document.querySelectorAll('.tab-add-menu .context-menu-item')].find((b) => b.textContent === 'File Manager').click();");
    await clickText(session, ".file-manager__actions button", "Connect Files");
    await until(() => (saved().fileTree ?? []).some((node: { path: string }) => node.path === outside), "the file saved as a tree root", 30000);
    await clickText(session, ".file-manager__actions button", "Connect Files");
    await until(() => readFileSync(`${picker}.log`, "utf8").trim().split("\n").length === 2, "the second dialog", 30000);
    expect((saved().fileTree as { path: string }[]).filter((node) => node.path === outside)).toHaveLength(1);
  });

  it("moves a document dropped on the Backlog into the Backlog folder and out of its Folder, and Undo moves it back", async () => {
    const later = path("Later.md");
    const backlogged = join(dir, "Backlog", "Later.md");
    await session.click('button[data-file-drop-mode="planner"]');
    const target = await until(() => session.find('[data-inbox-drop="backlog"]'), "the Backlog module", 30000);
    const source = await until(() => session.find(folderRow(later)), "the Folder row", 30000);
    await dragElement(session, source, target);
    await until(() => existsSync(backlogged), "the document in the Backlog folder", 30000);
    expect(existsSync(later)).toBe(false);
    await until(() => !folderFiles().some((file) => file.endsWith("/Later.md")), "the Folder without it", 30000);
    await until(() => session.find(`[data-inbox-drop="backlog"] [data-tray-path="${backlogged}"]`), "the Backlog row", 30000);
    await pressUndo("Moved to Backlog");
    await until(() => existsSync(later), "the document back in place", 30000);
    await until(() => folderFiles().includes(later), "the Folder naming it again", 30000);
  });

  it("offers a connected folder's entries as Resources of its first document, linking only those its grant covers", async () => {
    const photos = join(home.home, "Photos");
    mkdirSync(photos);
    writeFileSync(join(photos, "beach.png"), "not really a picture");
    mkdirSync(join(photos, "raw"));
    mkdirSync(join(home.home, "Private"));
    writeFileSync(picker, JSON.stringify([photos]));
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    await until(() => session.find(".open-folder-dialog"), "the Open folder dialog", 30000);
    await session.execute(`[...document.querySelectorAll(".open-folder-dialog button")].find((b) => b.textContent.startsWith("Full tree")).click();`);
    await until(() => session.find('.folder-prompt[aria-label="Create a file for this folder"]'), "the question for a first document", 30000);
    await clickText(session, ".folder-prompt button", "Create");
    await until(() => session.find('.folder-prompt[aria-label="Add folder items to Resources"]'), "the question about the folder's items", 30000);
    // Listed as a folder inside, then swapped for a link leading out of the granted folder.
    renameSync(join(photos, "raw"), join(home.home, "raw moved away"));
    symlinkSync(join(home.home, "Private"), join(photos, "raw"));
    await session.execute(`[...document.querySelectorAll(".folder-prompt button")].find((b) => b.textContent.startsWith("Add ")).click();`);
    const outside = "Velmar has no access to one of the folder's items, so it was not added.";
    await until(async () => (await session.execute("return [...document.querySelectorAll('.error-toast')].map((t) => t.textContent).join(' ');")).includes(outside), "the item left out", 30000);
    const first = join(photos, "Photos.md");
    await until(() => existsSync(first) && readFileSync(first, "utf8").includes(join(photos, "beach.png")), "the linked Resource in the document", 30000);
    expect(readFileSync(first, "utf8")).not.toContain(join(photos, "raw"));
  });
});

describe("connecting folders with the current Project chosen", () => {
  let lib: Library;
  let session: AppSession;
  let picker: string;

  beforeAll(async () => {
    lib = seedLibrary("velmar-fileops-connect-");
    const state = JSON.parse(readFileSync(appStatePath(lib.home), "utf8"));
    state.data.projectLayout.activeProjectIds = ["project-alpha"];
    writeFileSync(appStatePath(lib.home), JSON.stringify(state));
    picker = join(lib.home.home, "picker.json");
    writeFileSync(picker, "null");
    session = await AppSession.start({ ...lib.home.env, VELMAR_TEST_PICKER_SCRIPT: picker });
  }, 120000);
  afterAll(async () => session?.quit());

  it("makes a folder lying directly in the Project's folder a Folder of that Project where it lies, without asking", async () => {
    const trips = join(lib.alpha, "Trips");
    mkdirSync(trips);
    writeFileSync(join(trips, "Rome.md"), "# Rome\n");
    writeFileSync(picker, JSON.stringify([trips]));
    await until(() => findNow(session, "button[aria-label='Open Folder']"), "the Open Folder button", 60000);
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    const adopted = join(lib.alpha, "Trips -- Folder");
    await until(() => existsSync(join(adopted, ".velmar-group.json")) && existsSync(join(adopted, "Rome.md")) && !existsSync(trips), "the Folder in the Project's folder", 30000);
    const folder = await until(() => savedData(lib.home).projectLayout.fileGroups.find((f: { name: string }) => f.name === "Trips"), "the saved Folder", 30000);
    expect(folder).toMatchObject({ folderPath: adopted, projectId: "project-alpha" });
    expect((savedData(lib.home).fileTree ?? []).some((node: { path: string }) => node.path === trips)).toBe(false);
  }, 240_000);
});

describe("saving while a saved place fails its permission check", () => {
  let home: AppHome;
  let session: AppSession;

  beforeAll(async () => {
    home = makeAppHome();
    const dir = join(home.home, "Documents", "Velmar");
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, "Plan.md"), "# Plan\n");
    // A backup folder saved earlier whose grant is gone.
    mkdirSync(join(home.home, "Old Backups"));
    mkdirSync(join(home.env.XDG_CONFIG_HOME, "com.velmar.app"), { recursive: true, mode: 0o700 });
    writeFileSync(appStatePath(home), JSON.stringify({
      schemaVersion: 2,
      data: {
        homeFolder: dir,
        backupFolder: join(home.home, "Old Backups"),
        projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
      },
    }));
    const picker = join(home.home, "picker.json");
    const outside = join(home.home, "Elsewhere");
    mkdirSync(outside);
    writeFileSync(join(outside, "Trip.md"), "# Trip\n");
    writeFileSync(picker, JSON.stringify([outside]));
    session = await AppSession.start({ ...home.env, VELMAR_TEST_PICKER_SCRIPT: picker });
  }, 120000);
  // The close could not save, so the app stays open on purpose.
  afterAll(async () => session?.quit({ keptOpen: true }));

  it("keeps a connected folder unsaved, says why, and will not quit as if it were saved", async () => {
    const outside = join(home.home, "Elsewhere");
    await until(() => session.find(`[data-tree-path="${join(home.home, "Documents", "Velmar", "Plan.md")}"]`), "the library in the tree", 60000);
    await session.execute("document.querySelector(\"button[aria-label='Open Folder']\").click();");
    await until(() => findNow(session, ".open-folder-dialog"), "the Open folder dialog", 30000);
    await session.execute(`[...document.querySelectorAll(".open-folder-dialog button")].find((b) => b.textContent.startsWith("Full tree")).click();`);
    await until(() => findNow(session, `[data-tree-path="${join(outside, "Trip.md")}"]`), "the connected folder in the tree", 30000);
    const told = "Velmar no longer has access to “Old Backups”, so your latest layout and settings changes are waiting to be saved. Choose it again or remove it from Velmar.";
    await until(async () => (await session.execute("return [...document.querySelectorAll('.error-toast')].map((t) => t.textContent).join(' ');")).includes(told), "the reason saving waits", 30000);
    void session.invoke("plugin:window|close", { label: "main" });
    const listed = await until(() => session.execute("const d = document.querySelector('.close-failure-dialog'); return d ? d.textContent : null;"), "the close-failure dialog", 30000);
    expect(listed).toContain("appstate.json");
    // The window stayed open with the folder in memory, and the saved state never named it.
    expect(await findNow(session, `[data-tree-path="${join(outside, "Trip.md")}"]`)).not.toBeNull();
    expect(readFileSync(appStatePath(home), "utf8")).not.toContain(outside);
  }, 240_000);
});
