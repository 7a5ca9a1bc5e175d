// Library layout operations in the running app: a Project renamed from the
// sidebar (its folder renamed, the open document following), a Folder moved
// into another Project whose own note points into it, a document archived with its Resources folder and
// restored by Undo, a plain folder added to a Project as a Folder, a
// document renamed with its Resources folder and renamed back by Undo, start-up
// following a Project moved outside the app, and the app killed in the
// middle of a rename coming back at the state before or after it.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AppSession, appProcessIds, until } from "./app_session";
import { configDir, savedData, row, type Library, seedLibrary, editorText, findNow, openMenu, choose, renameInDialog, markPage, pageReloaded, reloadPage, toast } from "./layout_library";

describe("library layout operations from the sidebar", () => {
  let lib: Library;
  let session: AppSession;

  beforeAll(async () => {
    lib = seedLibrary("velmar-layout-ops-");
    session = await AppSession.start(lib.home.env);
  }, 120000);
  afterAll(async () => session?.quit());

  it("renames a Project: its folder is renamed, the open document follows and the saved state agrees", async () => {
    await until(async () => (await editorText(session))?.includes("the plan"), "the open document", 30000);
    await markPage(session);
    await openMenu(session, row(lib.alpha));
    await choose(session, "Rename");
    await renameInDialog(session, "Gamma");
    const renamed = join(lib.dir, "Gamma -- Project");
    await until(() => existsSync(join(renamed, "Plan.md")) && !existsSync(lib.alpha), "the renamed Project folder", 30000);
    await pageReloaded(session);
    await until(async () => (await editorText(session))?.includes("the plan"), "the document open again after the reload", 30000);
    const data = savedData(lib.home);
    expect(data.activeFile).toBe(join(renamed, "Plan.md"));
    const gamma = data.projectLayout.projects.find((p: { id: string }) => p.id === "project-alpha");
    expect(gamma).toMatchObject({ name: "Gamma", folderPath: renamed });
    expect(data.projectLayout.fileGroups[0]).toMatchObject({ folderPath: join(renamed, "Notes -- Folder"), filePaths: [join(renamed, "Notes -- Folder", "Idea.md")] });
    await until(() => findNow(session, row(renamed)), "the renamed folder in the tree", 60000);
    lib.alpha = renamed;
    lib.notes = join(renamed, "Notes -- Folder");
  }, 240_000);

  it("moves a Folder into another Project, rewriting the Project's own note that points into it", async () => {
    // Beta's note lists the Folder's document among its Resources, so the move rewrites a note lying
    // directly in the receiving Project.
    const links = join(lib.beta, "Links.md");
    const resource = (url: string) => `---\nresources:\n  - id: res-idea\n    type: file\n    title: Idea\n    url: ${url}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Links\n`;
    writeFileSync(links, resource(join(lib.notes, "Idea.md")));
    await reloadPage(session);
    await markPage(session);
    await openMenu(session, `.sidebar-folder[data-group-id="group-notes"] .sidebar-folder__header`);
    await choose(session, "Move to Project…", "Beta");
    const moved = join(lib.beta, "Notes -- Folder");
    await until(() => existsSync(join(moved, "Idea.md")) && !existsSync(lib.notes), "the Folder inside Beta", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups[0]?.projectId === "project-beta", "the saved Folder in Beta", 30000);
    expect(savedData(lib.home).projectLayout.fileGroups[0]).toMatchObject({ folderPath: moved, filePaths: [join(moved, "Idea.md")] });
    expect(readFileSync(links, "utf8")).toContain(`url: ${join(moved, "Idea.md")}`);
    lib.notes = moved;
  }, 240_000);

  it("renames a Folder from its header", async () => {
    await markPage(session);
    await openMenu(session, `.sidebar-folder[data-group-id="group-notes"] .sidebar-folder__header`);
    await choose(session, "Rename");
    await renameInDialog(session, "Journal");
    const renamed = join(lib.beta, "Journal -- Folder");
    await until(() => existsSync(join(renamed, "Idea.md")) && !existsSync(lib.notes), "the renamed Folder folder", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups[0]?.name === "Journal", "the saved Folder name", 30000);
    expect(savedData(lib.home).projectLayout.fileGroups[0]).toMatchObject({ folderPath: renamed, filePaths: [join(renamed, "Idea.md")] });
    const shownName = () => session.execute(`return document.querySelector('.sidebar-folder[data-group-id="group-notes"] .sidebar-folder__name')?.textContent ?? null;`);
    await until(async () => (await shownName()) === "Journal", "the new name in the Folders list after the reload", 30000);
  }, 240_000);

  it("adds a plain folder to a Project as a Folder", async () => {
    const plain = join(lib.dir, "Drafts");
    mkdirSync(plain);
    writeFileSync(join(plain, "Draft.md"), "# Draft\n");
    await reloadPage(session);
    await markPage(session);
    await openMenu(session, row(plain));
    await choose(session, "Add to Project as Folder…", "Beta");
    const adopted = join(lib.beta, "Drafts -- Folder");
    await until(() => existsSync(join(adopted, "Draft.md")) && existsSync(join(adopted, ".velmar-group.json")) && !existsSync(plain), "the adopted Folder", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.fileGroups.some((f: { name: string }) => f.name === "Drafts"), "the saved Folder", 30000);
    expect(savedData(lib.home).projectLayout.fileGroups.find((f: { name: string }) => f.name === "Drafts")).toMatchObject({ folderPath: adopted, projectId: "project-beta" });
  }, 240_000);

  it("disconnects a Folder to the library root; its Project keeps a link", async () => {
    const id = savedData(lib.home).projectLayout.fileGroups.find((f: { name: string }) => f.name === "Drafts").id;
    await markPage(session);
    await openMenu(session, `.sidebar-folder[data-group-id="${id}"] .sidebar-folder__header`);
    await choose(session, "Disconnect Folder");
    const loose = join(lib.dir, "Drafts -- Folder");
    await until(() => existsSync(join(loose, "Draft.md")) && !existsSync(join(lib.beta, "Drafts -- Folder")), "the Folder at the root", 30000);
    await pageReloaded(session);
    await until(() => savedData(lib.home).projectLayout.disconnectedGroups.length === 1, "the saved disconnected Folder", 30000);
    const layout = savedData(lib.home).projectLayout;
    expect(layout.disconnectedGroups[0]).toMatchObject({ id, folderPath: loose, projectId: null });
    expect(layout.fileGroups.map((f: { id: string }) => f.id)).not.toContain(id);
    expect(layout.projects.find((p: { id: string }) => p.id === "project-beta").links.groupIds).toContain(id);
  }, 240_000);

  it("archives a document with its Resources folder and restores both by Undo", async () => {
    const report = join(lib.dir, "Report.md");
    writeFileSync(report, "# Report\n\nthe report\n");
    mkdirSync(join(lib.dir, "Report"));
    writeFileSync(join(lib.dir, "Report", ".velmar-resources"), "velmar-resource-folder/v1\n");
    writeFileSync(join(lib.dir, "Report", "chart.png"), "png");
    await reloadPage(session);
    await openMenu(session, row(report));
    await choose(session, "Archive");
    const archived = () => (existsSync(join(lib.dir, "Archived")) ? readdirSync(join(lib.dir, "Archived")) : []);
    const name = await until(() => archived().find((n) => n.endsWith(" Report.md") && existsSync(join(lib.dir, "Archived", n.slice(0, -3), "chart.png"))), "the archived document and Resources", 30000);
    expect(name).toMatch(/^Archived \d{1,2} [A-Z][a-z]{2} \d{4} Report\.md$/);
    expect(readFileSync(join(lib.dir, "Archived", name.slice(0, -3), "chart.png"), "utf8")).toBe("png");
    expect(existsSync(join(lib.dir, "Report"))).toBe(false);

    // The undo entry is recorded once the move is applied; its toast says so.
    const pageText = () => session.execute("return document.body.innerText;").catch(() => "");
    await until(async () => (await pageText()).includes("Archived Report.md"), "the archive's undo toast", 30000);
    // What the page said while the undo was awaited: a refusal's toast may
    // be gone by the time a wait runs out.
    const seen = new Set<string>();
    await session.execute(
      `window.__seenErrors = [];
       const log = console.error.bind(console);
       console.error = (...parts) => { window.__seenErrors.push(parts.map(String).join(" ")); log(...parts); };
       // Which listener stopped a key, should one be swallowed before the page's own.
       window.__stoppedKeys = [];
       const stop = Event.prototype.stopPropagation;
       Event.prototype.stopPropagation = function () {
         if (this.type === "keydown") window.__stoppedKeys.push(this.key + " " + (new Error().stack ?? "").split(String.fromCharCode(10))[1]);
         return stop.call(this);
       };`,
    );
    const restored = async () => {
      const shown = await toast(session);
      if (shown) seen.add(shown);
      return existsSync(report) && existsSync(join(lib.dir, "Report", "chart.png"));
    };
    const undo = async () => {
      await session.execute("document.activeElement?.blur?.();");
      await session.keys("Control+z");
    };
    await undo();
    // Under heavy load the first Ctrl+Z was once lost (a text field that
    // takes the focus back keeps Ctrl+Z for itself); it is pressed once more
    // only while the archived document is still untouched.
    await until(restored, "the restored document and Resources", 15000).catch(async () => {
      if (archived().includes(name)) await undo();
    });
    await until(restored, "the restored document and Resources", 30000).catch(async (error) => {
      // Where the presses went and what the page still offered to undo.
      const page = await session.execute(
        `const focus = document.activeElement;
         return { focus: focus ? focus.tagName + "." + focus.className : null,
                  undoToast: document.querySelector(".undo-toast")?.textContent ?? null,
                  overlay: document.querySelector("[role=dialog], [role=menu]")?.outerHTML.slice(0, 200) ?? null,
                  errors: window.__seenErrors, stoppedKeys: window.__stoppedKeys };`,
      );
      throw new Error(`${error.message}; toasts ${JSON.stringify([...seen])}; page ${JSON.stringify(page)}; archived ${JSON.stringify(archived())}`);
    });
    expect(archived().filter((n) => n.includes("Report"))).toEqual([]);
  }, 240_000);
});

describe("a document renamed with its Resources folder", () => {
  let lib: Library;
  let session: AppSession;

  beforeAll(async () => {
    lib = seedLibrary("velmar-layout-rename-doc-");
    session = await AppSession.start(lib.home.env);
  }, 120000);
  afterAll(async () => session?.quit());

  it("renames a document with its Resources folder from the tree, and Undo renames both back", async () => {
    const memo = join(lib.dir, "Memo.md");
    writeFileSync(memo, "# Memo\n\nthe memo\n");
    mkdirSync(join(lib.dir, "Memo"));
    writeFileSync(join(lib.dir, "Memo", ".velmar-resources"), "velmar-resource-folder/v1\n");
    writeFileSync(join(lib.dir, "Memo", "chart.png"), "png");
    await reloadPage(session);
    await openMenu(session, row(memo));
    await choose(session, "Rename");
    const field = "input[aria-label='Rename file']";
    await until(() => findNow(session, field), "the rename field", 30000);
    expect(await session.execute("return document.activeElement?.value;")).toBe("Memo");
    await markPage(session);
    await session.keys("Backspace", "Backspace", "Backspace", "Backspace", "Minutes", "Enter");
    const minutes = join(lib.dir, "Minutes.md");
    await until(() => existsSync(minutes) && existsSync(join(lib.dir, "Minutes", "chart.png")), "the renamed document and Resources folder", 30000);
    expect(existsSync(memo) || existsSync(join(lib.dir, "Memo"))).toBe(false);
    await pageReloaded(session);
    const undoToast = () => session.execute("return document.querySelector('.undo-toast .undo-toast-message')?.textContent ?? null;").catch(() => null);
    await until(async () => (await undoToast()) === "Renamed to Minutes.md", "the rename's undo toast", 30000);

    await markPage(session);
    await session.execute("document.activeElement?.blur?.();");
    await session.keys("Control+z");
    const renamedBack = () => existsSync(memo) && existsSync(join(lib.dir, "Memo", "chart.png"));
    await until(renamedBack, "the document and Resources folder renamed back", 30000).catch(async (error) => {
      const page = await session.execute("return { toast: document.querySelector('.error-toast')?.textContent ?? null, journal: sessionStorage.getItem('velmar.fileMoveJournal') };").catch(String);
      throw new Error(`${error.message}; page ${JSON.stringify(page)}; files ${readdirSync(lib.dir).join(", ")}`);
    });
    expect(existsSync(minutes) || existsSync(join(lib.dir, "Minutes"))).toBe(false);
    await pageReloaded(session);
  }, 240_000);
});

describe("start-up and an interrupted relocation", () => {
  let session: AppSession | null = null;
  afterAll(async () => session?.quit());

  it("follows a Project moved outside the app and says so", async () => {
    const lib = seedLibrary("velmar-layout-moved-");
    const moved = join(lib.dir, "Renamed -- Project");
    renameSync(lib.alpha, moved);
    session = await AppSession.start(lib.home.env);
    await until(async () => (await toast(session!))?.includes("was found in its new folder"), "the adoption notice", 30000);
    expect(await toast(session)).toContain("Project “Alpha” was found in its new folder and is now named “Renamed”.");
    const data = savedData(lib.home);
    expect(data.projectLayout.projects[0]).toMatchObject({ name: "Renamed", folderPath: moved });
    expect(data.activeFile).toBe(join(moved, "Plan.md"));
    await until(async () => (await editorText(session!))?.includes("the plan"), "the document at its new path", 30000);
    await session.quit();
    session = null;
  }, 240_000);

  it("comes back at the state before or after a rename when the app is killed in its middle", async () => {
    const lib = seedLibrary("velmar-layout-killed-");
    const arm = join(lib.home.home, "stall.arm");
    const reached = join(lib.home.home, "stall.reached");
    session = await AppSession.start({
      ...lib.home.env,
      VELMAR_TEST_STALL_STEP: "Rename without replacement",
      VELMAR_TEST_STALL_AT: "2",
      VELMAR_TEST_STALL_ARM: arm,
      VELMAR_TEST_STALL_SIGNAL: reached,
    });
    await until(async () => (await editorText(session!))?.includes("the plan"), "the open document", 30000);
    await openMenu(session, row(lib.alpha));
    await choose(session, "Rename");
    writeFileSync(arm, "");
    await renameInDialog(session, "Gamma");
    await until(() => existsSync(reached), "the rename to reach the stalled step", 30000);
    for (const pid of appProcessIds(lib.home.home)) process.kill(pid, "SIGKILL");
    await until(() => appProcessIds(lib.home.home).length === 0, "the killed app to be gone", 30000);
    await session.quit().catch(() => undefined);
    session = null;
    const lock = join(configDir(lib.home), ".instance.lock");
    await until(() => spawnSync("flock", ["-n", lock, "true"]).status === 0, "the instance lock to be free", 30000);

    session = await AppSession.start(lib.home.env);
    await until(async () => (await editorText(session!))?.includes("the plan"), "the document after the restart", 30000);
    const renamed = join(lib.dir, "Gamma -- Project");
    const data = savedData(lib.home);
    const project = data.projectLayout.projects.find((p: { id: string }) => p.id === "project-alpha");
    if (existsSync(renamed)) {
      expect(existsSync(lib.alpha)).toBe(false);
      expect(project).toMatchObject({ name: "Gamma", folderPath: renamed });
    } else {
      expect(existsSync(join(lib.alpha, "Plan.md"))).toBe(true);
      expect(project).toMatchObject({ name: "Alpha", folderPath: lib.alpha });
    }
    // Nothing private is left beside the Projects.
    expect(readdirSync(lib.dir).filter((name) => name.startsWith("."))).toEqual([]);
    expect(await session.find(".project-layout-repair-dialog")).toBeNull();
  }, 240_000);
});
