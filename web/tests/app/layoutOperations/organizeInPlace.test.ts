// Organize Projects applied in the open page, against the page a reload
// would make of the same disk: the frame over a fake shell whose small disk
// the organize command changes as the core does (Folders moved into their
// Project's folder, markers written, the app state committed).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FrameController } from "../../../src/app/frameController";
import type { FileTreeNode } from "../../../src/model/appState";
import { NativeClient } from "../../../src/platform/native";
import { basename, isSameOrUnder, parentPath } from "../../../src/platform/paths";
import { FakeShell, removeShell } from "../../platform/fakeShell";

type Rec = Record<string, any>;
const STATE = "/c/appstate.json";
const LIBRARY = "/l";
const [NOTES, DRAFTS] = ["/l/Notes -- Folder", "/l/Drafts -- Folder"];
const [WORK, HOME] = ["/l/Work — Project", "/l/Home — Project"];
const IDEA = `${NOTES}/Idea.md`;
const PLAN = `${NOTES}/Plan.md`;
const MOVED_IDEA = `${WORK}/Notes -- Folder/Idea.md`;
const MOVED_PLAN = `${WORK}/Notes -- Folder/Plan.md`;

const folder = (id: string, name: string, folderPath: string, filePaths: string[]) => ({ id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath, projectId: null, filePaths });
const project = (id: string, name: string, groupIds: string[]) => ({
  id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath: "", groupIds, folderPaths: [], filePaths: [], links: { groupIds, folderPaths: [], filePaths: [] },
});

/** A library waiting to be organized: Notes for Work, Drafts for Home, the Notes folder open in the tree and two of its notes open. */
function pendingState(): string {
  const folders = [folder("g-notes", "Notes", NOTES, [IDEA, PLAN]), folder("g-drafts", "Drafts", DRAFTS, [`${DRAFTS}/Draft.md`])];
  const projects = [project("p-work", "Work", ["g-notes"]), project("p-home", "Home", ["g-drafts"])];
  const tree = [
    { name: "Notes -- Folder", path: NOTES, type: "folder", expanded: true, children: [] },
    { name: "Drafts -- Folder", path: DRAFTS, type: "folder", expanded: false, children: [] },
    { name: "Loose.md", path: "/l/Loose.md", type: "file" },
  ];
  return JSON.stringify({
    schemaVersion: 2,
    data: {
      homeFolder: LIBRARY,
      activeFile: IDEA,
      fileTree: tree,
      nextFiles: [PLAN, "/l/Loose.md"],
      recentFiles: [IDEA, PLAN],
      pinnedFiles: [PLAN],
      startOnToday: false,
      projectLayout: { version: 1, migrationStatus: "pending", projects, fileGroups: folders, disconnectedGroups: [], activeProjectIds: ["p-work"] },
    },
  });
}

/** The disk behind the fake shell, with the commands start-up, saving and organizing use. */
function disk(shell: FakeShell, files: Record<string, string>) {
  let counter = 0;
  const revisions = new Map(Object.keys(files).map((path) => [path, `r${counter++}`]));
  const put = (path: string, text: string) => {
    files[path] = text;
    revisions.set(path, `r${counter++}`);
  };
  const under = (path: string) => Object.keys(files).filter((file) => isSameOrUnder(file, path) && file !== path);
  const listing = (path: string, hidden: boolean): Rec[] => {
    const children = new Map<string, Rec>();
    for (const file of under(path)) {
      const child = `${path}/${file.slice(path.length + 1).split("/")[0]}`;
      if (!hidden && basename(child).startsWith(".")) continue;
      if (!children.has(child)) {
        const node = child === file ? { name: basename(child), path: child, type: "file" } : { name: basename(child), path: child, type: "folder", children: listing(child, hidden) };
        children.set(child, { ...node, entryToken: `t:${child}` });
      }
    }
    return [...children.values()];
  };
  const markers = (name: string) =>
    Object.keys(files).filter((file) => basename(file) === name).map((file) => ({ ...JSON.parse(files[file]!), folderPath: parentPath(file), entryToken: `t:${parentPath(file)}` }));
  shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
  shell.answers.set("read_text_file_with_revision", ({ path }) => {
    const text = files[path as string];
    if (text === undefined) throw { code: "not_found", path };
    return { text, revision: revisions.get(path as string) };
  });
  shell.answers.set("write_text_file_with_revision", ({ path, contents, precondition }) => {
    const expected = (precondition as { revision?: string } | undefined)?.revision;
    if (expected !== undefined && revisions.get(path as string) !== expected) throw { code: "conflict", path };
    put(path as string, contents as string);
    return { revision: revisions.get(path as string) };
  });
  shell.answers.set("read_directory_v2", ({ path, includeHidden }) => {
    if (under(path as string).length === 0) throw { code: "not_found", path };
    return listing(path as string, includeHidden === true);
  });
  shell.answers.set("path_exists_v2", ({ path }) => files[path as string] !== undefined || under(path as string).length > 0);
  shell.answers.set("find_gone_paths_v1", ({ paths }) => (paths as string[]).filter((path) => files[path] === undefined && under(path).length === 0));
  shell.answers.set("take_pending_open_paths", () => ({ paths: [], dropped: 0 }));
  shell.answers.set("list_native_grants", () => ({ schemaVersion: 1, grants: [], defaultHome: LIBRARY }));
  shell.answers.set("scan_project_layout_markers_v1", () => ({
    rootPath: LIBRARY, rootEntryToken: `t:${LIBRARY}`, projects: markers(".velmar-project.json"), groups: markers(".velmar-group.json"), issues: [],
  }));
  // The notes that could name a moved path, read as the core reads them.
  shell.answers.set("list_transfer_markdown_inventory_v1", ({ rootPath, mentioning }) =>
    Object.keys(files).filter((file) => file.endsWith(".md") && isSameOrUnder(file, rootPath as string) && (mentioning as string[]).some((from) => files[file]!.includes(from))));
  shell.answers.set("read_transfer_markdown_snapshots_v1", ({ paths }) => (paths as string[]).map((path) => ({ path, sourcePath: path, revision: revisions.get(path), text: files[path] })));
  // As the core organizes: every Folder's files moved, each Project's and Folder's marker written, then the commit.
  shell.answers.set("organize_project_layout_v1", (args) => {
    if (revisions.get(STATE) !== args.expectedAppStateRevision) throw { code: "conflict", path: STATE };
    // Notes whose Resources lie in a moved Folder are rewritten where they lie, before anything moves.
    for (const { path, expectedRevision, text } of args.documentWrites as Rec[]) {
      if (revisions.get(path) !== expectedRevision) throw { code: "conflict", path };
      put(path, text);
    }
    for (const { projectId, folderPath } of args.projects as Rec[]) put(`${folderPath}/.velmar-project.json`, JSON.stringify({ kind: "project", id: projectId }));
    for (const { groupId, sourcePath, destinationPath, projectId } of args.groups as Rec[]) {
      // A moved file keeps its revision: the core's revision is the digest of its bytes.
      for (const file of under(sourcePath)) {
        const to = `${destinationPath}${file.slice(sourcePath.length)}`;
        files[to] = files[file]!;
        revisions.set(to, revisions.get(file)!);
        delete files[file];
      }
      put(`${destinationPath}/.velmar-group.json`, JSON.stringify({ kind: "group", id: groupId, projectId }));
    }
    put(STATE, args.appStateText as string);
    return { appStateRevision: revisions.get(STATE), remaps: [], documentWrites: [] };
  });
  return { files };
}

const settle = async () => {
  for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(50);
};

/** The tree's rows in order, a folder with whether it is open. */
function treeRows(frame: FrameController): string[] {
  const rows: string[] = [];
  const visit = (node: FileTreeNode) => (rows.push(`${node.path}${node.type === "folder" ? (node.expanded ? " open" : " closed") : ""}`), node.children?.forEach(visit));
  (frame.settings.get().fileTree as FileTreeNode[]).forEach(visit);
  return rows;
}

/** What the page holds of the library: the saved keys it would write, the documents, the tree's rows and Undo. */
async function held(frame: FrameController, files: Record<string, string>) {
  await frame.saveAppState();
  const { activeFile, content } = frame.documents.state.get();
  return { saved: JSON.parse(files[STATE]!).data, activeFile, content, rows: treeRows(frame), undo: frame.history.getState().undo, undoToast: frame.notices.getState().undoToast };
}

describe("Organize Projects in the open page", () => {
  let shell!: FakeShell;
  let files: Record<string, string> = {};
  beforeEach(() => {
    vi.useFakeTimers();
    shell = new FakeShell().install();
    vi.spyOn(console, "info").mockImplementation(() => undefined);
    sessionStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    removeShell();
  });

  it("holds what a reload of the organized library would, keeps the text typed before it, and saves what is typed after it at the new path", async () => {
    const { files } = disk(shell, {
      [STATE]: pendingState(),
      [IDEA]: "# Idea\n",
      [PLAN]: "# Plan\n",
      [`${DRAFTS}/Draft.md`]: "# Draft\n",
      "/l/Loose.md": "# Loose\n",
    });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    frame.layout.organizing.update(() => false);
    await frame.documents.requestDocumentActivation({ path: PLAN, source: "group", disposition: "add-to-open-set" });
    await frame.documents.requestDocumentActivation({ path: IDEA, source: "group", disposition: "add-to-open-set" });
    await settle();
    // Typed just before the click, not saved yet; and an undo from before, which names the paths as they were.
    frame.documents.handleContentChange("# Idea\nbefore\n");
    frame.updateSettings({ nextFiles: ["/l/Loose.md", PLAN] });
    frame.history.record({ type: "nextFiles", snapshot: [PLAN, "/l/Loose.md"], next: ["/l/Loose.md", PLAN] }, "Reordered Next");
    frame.layout.organizing.update(() => true);

    expect(await frame.layout.organize.organize({})).toBe(true);
    await settle();
    // No reload: the state stays loaded and saving goes on.
    expect([frame.persistence.loaded, frame.persistence.writeBlocked]).toEqual([true, false]);
    expect(frame.layout.organizing.get()).toBe(false);
    expect([files[MOVED_IDEA], files[IDEA]]).toEqual(["# Idea\nbefore\n", undefined]);
    expect(frame.documents.state.get().openFiles.map((open) => open.path)).toEqual([MOVED_IDEA, MOVED_PLAN]);

    frame.documents.handleContentChange("# Idea\nbefore\nafter\n");
    await settle();
    expect(files[MOVED_IDEA]).toBe("# Idea\nbefore\nafter\n");
    expect(Object.keys(files).filter((path) => path.startsWith(`${NOTES}/`))).toEqual([]);
    const inPlace = await held(frame, files);
    stop();

    const reloaded = new FrameController(new NativeClient());
    const stopReloaded = reloaded.start();
    await settle();
    const fromDisk = await held(reloaded, files);
    stopReloaded();

    expect(inPlace).toEqual(fromDisk);
    // What both hold: the organized layout, the lists at the new paths, the new folders in the tree and no stale Undo.
    expect(fromDisk.saved.projectLayout).toMatchObject({
      migrationStatus: "organized",
      projects: [{ id: "p-work", folderPath: WORK }, { id: "p-home", folderPath: HOME }],
      fileGroups: [{ id: "g-notes", folderPath: `${WORK}/Notes -- Folder`, projectId: "p-work", filePaths: [MOVED_IDEA, MOVED_PLAN] }, { id: "g-drafts", projectId: "p-home" }],
    });
    expect(fromDisk.saved).toMatchObject({ activeFile: MOVED_IDEA, nextFiles: ["/l/Loose.md", MOVED_PLAN], recentFiles: [MOVED_IDEA, MOVED_PLAN], pinnedFiles: [MOVED_PLAN] });
    expect(fromDisk.rows).toEqual(["/l/Loose.md", `${WORK} closed`, `${WORK}/Notes -- Folder closed`, MOVED_IDEA, MOVED_PLAN, `${HOME} closed`, `${HOME}/Drafts -- Folder closed`, `${HOME}/Drafts -- Folder/Draft.md`]);
    expect([fromDisk.activeFile, fromDisk.content, fromDisk.undo, fromDisk.undoToast]).toEqual([MOVED_IDEA, "# Idea\nbefore\nafter\n", [], null]);
  });

  it("changes the page once the command answers: documents, lists, the tree with the Project's folder, the dialog and the overlay in one turn", async () => {
    disk(shell, { [STATE]: pendingState(), [IDEA]: "# Idea\n", [PLAN]: "# Plan\n", [`${DRAFTS}/Draft.md`]: "# Draft\n", "/l/Loose.md": "# Loose\n" });
    const organizing = shell.answers.get("organize_project_layout_v1")!;
    let answered = false;
    shell.answers.set("organize_project_layout_v1", (args) => {
      const result = organizing(args);
      answered = true;
      return result;
    });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    await frame.documents.requestDocumentActivation({ path: IDEA, source: "group", disposition: "add-to-open-set" });
    await settle();
    frame.layout.organizing.update(() => true);
    // What changes after the answer, a list per turn: the page renders once per turn.
    const turns: string[][] = [];
    let open = false;
    const seen = (what: () => string) => () => {
      if (!answered) return;
      if (!open) {
        open = true;
        turns.push([]);
        void Promise.resolve().then(() => (open = false));
      }
      turns.at(-1)!.push(what());
    };
    const rows = () => JSON.stringify(frame.settings.get().fileTree);
    const stops = [
      frame.settings.subscribe(seen(() => `tree ${rows().includes(`"path":"${WORK}"`) ? "with" : "without"} the Project's folder, Next ${String(frame.settings.get().nextFiles)}`)),
      frame.documents.state.subscribe(seen(() => `document ${frame.documents.state.get().activeFile}`)),
      frame.layout.organizing.subscribe(seen(() => `dialog ${frame.layout.organizing.get() ? "open" : "closed"}`)),
      frame.layout.running.subscribe(seen(() => `overlay ${frame.layout.running.get() ? "shown" : "gone"}`)),
    ];

    expect(await frame.layout.organize.organize({})).toBe(true);
    await settle();
    stops.forEach((unsubscribe) => unsubscribe());
    stop();
    expect(new Set(turns[0])).toEqual(new Set([`document ${MOVED_IDEA}`, `tree with the Project's folder, Next ${MOVED_PLAN},/l/Loose.md`, "dialog closed", "overlay gone"]));
    expect(turns.flat().filter((change) => change.includes("without"))).toEqual([]);
  });

  it.each<[string, string, (args: Rec) => boolean, boolean?]>([
    ["its documents are made durable", "write_text_file_with_revision", (args) => args.path === IDEA],
    ["the state is written", "write_text_file_with_revision", (args) => args.path === STATE],
    ["the markers are scanned", "scan_project_layout_markers_v1", () => true],
    ["the core organizes", "organize_project_layout_v1", () => true],
    ["the core organizes, once the page has worked out what it will follow", "organize_project_layout_v1", () => true, true],
    ["the library is read after the commit", "read_directory_v2", (args) => args.path === LIBRARY && !(IDEA in files)],
  ])("keeps a change of the open note and of a list made while %s: both are saved, naming the note at its new path", async (_, command, when, late = false) => {
    files = disk(shell, { [STATE]: pendingState(), [IDEA]: "# Idea\n", [PLAN]: "# Plan\n", [`${DRAFTS}/Draft.md`]: "# Draft\n" }).files;
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    await frame.documents.requestDocumentActivation({ path: IDEA, source: "group", disposition: "add-to-open-set" });
    await settle();
    frame.documents.handleContentChange("# Idea\nbefore\n");
    frame.layout.organizing.update(() => true);
    const answer = shell.answers.get(command)!;
    let typed = false;
    // Made once the command is out, before it answers.
    shell.answers.set(command, async (args) => {
      await Promise.resolve();
      // The page's own timers run while the command is out.
      if (late) await vi.advanceTimersByTimeAsync(50);
      if (!typed && when(args)) {
        typed = true;
        frame.documents.handleContentChange("# Idea\nbefore\nduring\n");
        frame.updateSettings({ pinnedFiles: [PLAN, IDEA] });
      }
      return answer(args);
    });

    expect(await frame.layout.organize.organize({})).toBe(true);
    await settle();
    stop();
    expect(typed).toBe(true);
    expect([files[MOVED_IDEA], files[IDEA]]).toEqual(["# Idea\nbefore\nduring\n", undefined]);
    expect(JSON.parse(files[STATE]!).data.activeFile).toBe(MOVED_IDEA);
    expect(frame.settings.get().pinnedFiles).toEqual([MOVED_PLAN, MOVED_IDEA]);
    expect(JSON.parse(files[STATE]!).data.pinnedFiles).toEqual([MOVED_PLAN, MOVED_IDEA]);
  });

  it("saves a change of a list made while an Organize that is then refused runs", async () => {
    files = disk(shell, { [STATE]: pendingState(), [IDEA]: "# Idea\n", [PLAN]: "# Plan\n", [`${DRAFTS}/Draft.md`]: "# Draft\n" }).files;
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    frame.layout.organizing.update(() => true);
    const scan = shell.answers.get("scan_project_layout_markers_v1")!;
    shell.answers.set("scan_project_layout_markers_v1", async (args) => {
      await Promise.resolve();
      frame.updateSettings({ pinnedFiles: [PLAN, IDEA] });
      return scan(args);
    });
    shell.fail("list_transfer_markdown_inventory_v1", { code: "io", message: "The disk stopped answering." });
    vi.spyOn(console, "error").mockImplementation(() => undefined);

    expect(await frame.layout.organize.organize({})).toBe(false);
    await settle();
    stop();
    expect(frame.layout.organize.error.get()).toContain("The disk stopped answering.");
    expect(JSON.parse(files[STATE]!).data.pinnedFiles).toEqual([PLAN, IDEA]);
  });

  it("ends once the library is read: a folder opened beside it that is slow to answer keeps its rows until its read answers", async () => {
    const SHARED = "/x/Shared";
    const state = JSON.parse(pendingState());
    state.data.fileTree.push({ name: "Shared", path: SHARED, type: "folder", expanded: true, children: [] });
    const { files } = disk(shell, { [STATE]: JSON.stringify(state), [IDEA]: "# Idea\n", [PLAN]: "# Plan\n", [`${DRAFTS}/Draft.md`]: "# Draft\n", [`${SHARED}/Ref.md`]: "# Ref\n" });
    const reading = shell.answers.get("read_directory_v2")!;
    const slow: Array<() => void> = [];
    let organizing = false;
    shell.answers.set("read_directory_v2", (args) =>
      organizing && args.path === SHARED ? new Promise((resolve) => slow.push(() => resolve(reading(args)))) : reading(args),
    );
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    frame.layout.organizing.update(() => true);
    expect(treeRows(frame)).toContain(`${SHARED}/Ref.md`);

    organizing = true;
    let committed: boolean | null = null;
    void frame.layout.organize.organize({}).then((result) => (committed = result));
    await settle();
    expect(committed, "Organize still waits for the folder beside the library").toBe(true);
    expect([frame.layout.running.get(), frame.layout.organizing.get(), frame.persistence.writeBlocked]).toEqual([false, false, false]);
    expect(treeRows(frame)).toEqual(expect.arrayContaining([`${WORK} closed`, `${SHARED} open`, `${SHARED}/Ref.md`]));

    // Its read answers later, with what the folder holds by then, after the library's rows changed again (a later
    // operation's tree): the answer takes its own row's place and nothing else.
    files[`${SHARED}/Later.md`] = "# Later\n";
    frame.settings.update((s) => ({ ...s, fileTree: [{ name: "New.md", path: "/l/New.md", type: "file" }, ...(s.fileTree as FileTreeNode[])] }));
    expect(slow.length).toBeGreaterThan(0);
    slow.splice(0).forEach((answer) => answer());
    await settle();
    stop();
    expect(treeRows(frame)).toEqual(expect.arrayContaining(["/l/New.md", `${WORK} closed`, `${SHARED}/Ref.md`, `${SHARED}/Later.md`]));
  });

  it("starts a change of a note the organize rewrote, shown but out of the cache, from the rewritten file", async () => {
    const sketch = (folder: string) => `${folder}/Sketch.txt`;
    const withSketch = (folder: string) => `---\nresources:\n  - id: res-sketch\n    type: file\n    title: Sketch\n    url: ${sketch(folder)}\n    createdAt: 2026-03-01T10:00:00.000Z\n---\n# Plan\n`;
    const many = Array.from({ length: 70 }, (_, i) => `/l/Many/n${i}.md`);
    const { files } = disk(shell, {
      [STATE]: pendingState(),
      [IDEA]: "# Idea\n",
      [PLAN]: withSketch(NOTES),
      [sketch(NOTES)]: "lines\n",
      [`${DRAFTS}/Draft.md`]: "# Draft\n",
      "/l/Loose.md": "# Loose\n",
      ...Object.fromEntries(many.map((path) => [path, "# Many\n"])),
    });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    frame.layout.organizing.update(() => false);
    // Plan's data is shown (it is pinned and in Next); then more notes are read than the cache keeps, and Plan's copy goes.
    await frame.documents.loadDocumentDataBatch([PLAN]);
    await settle();
    await frame.documents.loadDocumentDataBatch(many);
    await settle();
    expect([frame.store.findIdByPath(PLAN), frame.documents.state.get().fileDataMap[PLAN]?.resources[0]?.url]).toEqual([undefined, sketch(NOTES)]);

    expect(await frame.layout.organize.organize({})).toBe(true);
    await settle();
    expect(files[MOVED_PLAN]).toContain(`url: ${sketch(`${WORK}/Notes -- Folder`)}`);
    // Marked done from a list, as the side panel does.
    frame.documents.updateFileData(MOVED_PLAN, { todoDone: true });
    await settle();
    stop();
    expect(Object.keys(files).filter((path) => path.includes("conflict"))).toEqual([]);
    expect(files[MOVED_PLAN]).toContain(`url: ${sketch(`${WORK}/Notes -- Folder`)}`);
    expect(files[MOVED_PLAN]).toContain("todoDone: true");
  });
});
