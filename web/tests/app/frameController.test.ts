import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { FrameController } from "../../src/app/frameController";
import { NativeClient } from "../../src/platform/native";
import { FakeShell, removeShell } from "../platform/fakeShell";
import { group, nameGroup, purge, trash } from "../../src/views/sidePanel/itemChanges";
import { groupItemWith } from "../../src/model/sidebar";
import type { DocumentMetadata } from "../../src/model/documents";
import { createPlannerServices } from "../../src/app/planner/plannerServices";
import { boardCornerOutsideBoard } from "../../src/app/planner";
import { layoutMenuActions } from "../../src/app/layoutOperations/menuActions";
import { createElement } from "react";
import { ContextMenu } from "../../src/ui";
import { mount } from "../ui/dom";
import { activateQuickSearchResult } from "../../src/app/quickSearchBinding";
import type { QuickActivation } from "../../src/model/quickSearch";

// Each test gets fake timers and a fresh fake shell, removed after it.
function fakeShellPerTest(take: (shell: FakeShell) => void) {
  beforeEach(() => {
    vi.useFakeTimers();
    take(new FakeShell().install());
    vi.spyOn(console, "info").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    removeShell();
  });
}

// A small disk behind the fake shell: texts by path with their revisions.
function disk(shell: FakeShell, files: Record<string, string>) {
  let counter = 0;
  const revisions = new Map(Object.keys(files).map((path) => [path, `r${counter++}`]));
  const writes: { path: string; precondition: unknown }[] = [];
  shell.answers.set("plugin:path|resolve_directory", ({ directory }) => (directory === "AppConfig" ? "/c" : "/h"));
  shell.answers.set("read_text_file_with_revision", ({ path }) => {
    const text = files[path as string];
    if (text === undefined) throw { code: "not_found", path };
    return { text, revision: revisions.get(path as string) };
  });
  shell.answers.set("write_text_file_with_revision", ({ path, contents, precondition }) => {
    writes.push({ path: path as string, precondition });
    files[path as string] = contents as string;
    revisions.set(path as string, `r${counter++}`);
    return { revision: revisions.get(path as string) };
  });
  shell.answers.set("read_directory_v2", ({ path }) => {
    throw { code: "not_found", path };
  });
  shell.answers.set("take_pending_open_paths", () => ({ paths: [], dropped: 0 }));
  shell.answers.set("list_native_grants", () => ({ schemaVersion: 1, grants: [], defaultHome: "/h/Documents/Velmar" }));
  shell.answers.set("create_text_file_exclusive", ({ path, contents }) => {
    if (files[path as string] !== undefined) throw { code: "already_exists", path };
    files[path as string] = contents as string;
    revisions.set(path as string, `r${counter++}`);
    return { revision: revisions.get(path as string) };
  });
  return { files, writes };
}

const settle = async () => {
  for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(50);
};

describe("frame controller", () => {
  let shell!: FakeShell;
  fakeShellPerTest((installed) => (shell = installed));

  it("keeps a folder opened in the sidebar while the start-up tree is still being read", async () => {
    disk(shell, {});
    let finishLibrary!: () => void;
    const libraryRead = new Promise<void>((resolve) => (finishLibrary = resolve));
    shell.answers.set("read_directory_v2", async ({ path }) => {
      if (path === "/h/Documents/Velmar") await libraryRead;
      return [{ name: "n.md", path: `${path}/n.md`, type: "file" }];
    });
    shell.answers.set("pick_workspace_grants", () => [{ path: "/picked", role: "workspace", kind: "directory" }]);
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    const opening = frame.sidebar.openFolder();
    // The Open folder dialog asks how to add it.
    await settle();
    frame.layout.openingFolders.cell.get()!.answer("tree");
    await opening;
    finishLibrary();
    await settle();
    expect((frame.settings.get().fileTree as { path: string }[]).map((node) => node.path)).toEqual(["/h/Documents/Velmar/n.md", "/picked"]);
    stop();
  });

  it("encodes the state with its tree ahead once the tree is shown, writing nothing: the first save prints the tree no more", async () => {
    const { writes } = disk(shell, {});
    shell.answers.set("read_directory_v2", ({ path }) => [{ name: "n.md", path: `${path}/n.md`, type: "file" }]);
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect(writes).toEqual([]);
    const printed = vi.spyOn(JSON, "stringify");
    await frame.saveAppState(true);
    const treesPrinted = printed.mock.calls.filter(([value]) => Array.isArray(value) && value[0]?.path === "/h/Documents/Velmar/n.md").length;
    printed.mockRestore();
    expect(treesPrinted).toBe(0);
    expect(writes.map((write) => write.path)).toEqual(["/c/appstate.json"]);
    stop();
  });

  it("starts fresh, then writes appstate.json as a new file 900 ms after the sidebar was resized", async () => {
    const { files, writes } = disk(shell, {});
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect(frame.status.get()).toMatchObject({ loaded: true, ready: true, initialOpenDone: true });
    expect(frame.settings.get().homeFolder).toBe("/h/Documents/Velmar");

    frame.updateSettings({ leftSidebarWidth: 333 });
    await vi.advanceTimersByTimeAsync(899);
    expect(writes).toEqual([]);
    await settle();
    expect(writes).toEqual([{ path: "/c/appstate.json", precondition: { kind: "absent" } }]);
    expect(JSON.parse(files["/c/appstate.json"]).data.leftSidebarWidth).toBe(333);
    stop();
  });

  // Only a running frame saves on its own: a save timer left by a frame that
  // never started, or has stopped, would write or log after its owner is gone.
  it.each<[string, (frame: FrameController) => Promise<() => void>, boolean]>([
    [
      "running",
      async (frame) => {
        const stop = frame.start();
        await settle();
        return stop;
      },
      true,
    ],
    [
      "stopped",
      async (frame) => {
        const stop = frame.start();
        await settle();
        stop();
        return () => undefined;
      },
      false,
    ],
    [
      "never started, though loaded and ready",
      async (frame) => {
        frame.persistence.path = "/c/appstate.json";
        frame.persistence.loaded = true;
        frame.status.update((s) => ({ ...s, loaded: true, ready: true }));
        return () => undefined;
      },
      false,
    ],
  ])("the automatic save of a %s frame", async (_state, arrange, saves) => {
    const { writes } = disk(shell, {});
    const frame = new FrameController(new NativeClient());
    const stop = await arrange(frame);
    expect(frame.persistence.canSave).toBe(true);
    frame.updateSettings({ leftSidebarWidth: 333 });
    expect(frame.scheduler.pending).toBe(saves);
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    expect(writes.filter((write) => write.path === "/c/appstate.json")).toHaveLength(saves ? 1 : 0);
    stop();
  });

  // A home without a Documents folder: the core's default library is in the
  // home folder, and no other library passes the check before a save.
  it("makes the core's default library on a first start and saves once a chosen folder joins the tree", async () => {
    const { files } = disk(shell, {});
    shell.answers.set("list_native_grants", () => ({ schemaVersion: 1, grants: [], defaultHome: "/h/Velmar" }));
    const made: string[] = [];
    shell.answers.set("path_exists_v2", ({ path }) => made.includes(path as string));
    shell.answers.set("create_directory_v2", ({ path }) => void made.push(path as string));
    shell.answers.set("read_directory_v2", ({ path }) => {
      if (!made.includes(path as string) && path !== "/picked") throw { code: "missing", path };
      return { name: (path as string).split("/").pop(), path, type: "folder", children: [] };
    });
    shell.answers.set("authorization_status", ({ path }) => ({ authorized: path === "/h/Velmar" || path === "/picked" }));
    shell.answers.set("pick_workspace_grants", () => [{ path: "/picked", role: "workspace", kind: "directory" }]);
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect(made).toEqual(["/h/Velmar"]);
    expect(frame.settings.get().homeFolder).toBe("/h/Velmar");
    expect((frame.settings.get().fileTree as { path: string }[]).map((node) => node.path)).toEqual(["/h/Velmar"]);

    const opening = frame.sidebar.openFolder();
    await settle();
    frame.layout.openingFolders.cell.get()!.answer("tree");
    await opening;
    await settle();
    expect(frame.notices.getState().errorToast).toBeNull();
    const saved = JSON.parse(files["/c/appstate.json"] ?? "null");
    expect(saved?.data.homeFolder).toBe("/h/Velmar");
    expect(saved.data.fileTree.map((node: { path: string }) => node.path)).toEqual(["/h/Velmar", "/picked"]);
    stop();
  });

  it("reopens the saved document and saves edits under its revision", async () => {
    const state = JSON.stringify({
      schemaVersion: 2,
      data: { activeFile: "/w/Note.md", fileTree: [{ name: "Note.md", path: "/w/Note.md", type: "file" }], projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] } },
    });
    const { files, writes } = disk(shell, { "/c/appstate.json": state, "/w/Note.md": "---\ntitle: x\n---\n# Note\n" });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/Note.md");
    frame.documents.handleContentChange(`${frame.documents.state.get().content}more\n`);
    await vi.advanceTimersByTimeAsync(1000);
    await settle();
    const noteWrites = writes.filter((w) => w.path === "/w/Note.md");
    expect(noteWrites).toEqual([{ path: "/w/Note.md", precondition: { kind: "match", revision: "r1" } }]);
    expect(files["/w/Note.md"].startsWith("---\ntitle: x\n---\n")).toBe(true);
    stop();
  });

  it("a save made before the saved document is open again keeps it as the active file", async () => {
    const state = JSON.stringify({
      schemaVersion: 2,
      data: { activeFile: "/w/Note.md", fileTree: [], projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] } },
    });
    const { files } = disk(shell, { "/c/appstate.json": state, "/w/Note.md": "# Note\n" });
    const read = shell.answers.get("read_text_file_with_revision")!;
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    shell.answers.set("read_text_file_with_revision", async (args) => {
      if (args.path === "/w/Note.md") await held;
      return read(args);
    });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect(frame.status.get()).toMatchObject({ ready: true, initialOpenDone: false });
    // A layout step resumed after a reload makes everything durable at this point.
    await frame.saveAppState(true);
    expect(JSON.parse(files["/c/appstate.json"]).data.activeFile).toBe("/w/Note.md");

    release();
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/Note.md");
    stop();
  });

  // The codec clamps a stored width into its range; below the minimum the frame keeps its default instead.
  it.each([
    [150, 200, 250, 400],
    [200, 280, 200, 280],
    [900, 1200, 500, 1200],
    [199.5, 279, 250, 400],
  ])("a saved sidebar width %j and right panel width %j show as %j and %j", async (left, right, shownLeft, shownRight) => {
    const layout = { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] };
    disk(shell, { "/c/appstate.json": JSON.stringify({ schemaVersion: 2, data: { leftSidebarWidth: left, rightPanelWidth: right, projectLayout: layout } }) });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    expect([frame.settings.get().leftSidebarWidth, frame.settings.get().rightPanelWidth]).toEqual([shownLeft, shownRight]);
    stop();
  });

  it("never writes over a file from a newer build", async () => {
    const { writes } = disk(shell, { "/c/appstate.json": JSON.stringify({ schemaVersion: 3, data: {} }) });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    frame.updateSettings({ leftSidebarWidth: 333 });
    await settle();
    await expect(frame.saveAppState(true)).rejects.toThrow("read-only");
    expect(writes).toEqual([]);
    expect(frame.notices.getState().errorToast?.message).toBe("App state schema 3 is newer than this build. Settings are loaded read-only.");
    stop();
  });

  // The start-up's reopen of the last session's document and the drain of the
  // documents the system asked for race; each case holds one step back until
  // everything else has settled, and the asked-for document must end current.
  it.each([
    ["reading appstate.json", "read:/c/appstate.json"],
    ["asking for the default library", "list_native_grants"],
    ["refreshing the saved file tree", "read_directory_v2"],
    ["reading the last session's document", "read:/w/Last.md"],
    ["taking the opened paths", "take_pending_open_paths"],
    ["reading the asked-for document", "read:/w/Asked.md"],
  ])("activates the document asked for on the command line last, even when %s is slow", async (_step, held) => {
    const state = JSON.stringify({
      schemaVersion: 2,
      data: { activeFile: "/w/Last.md", fileTree: [{ name: "w", path: "/w", type: "folder", children: [] }], projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] } },
    });
    disk(shell, { "/c/appstate.json": state, "/w/Last.md": "# Last\n", "/w/Asked.md": "# Asked\n" });
    let pending = [["/w/Asked.md"]];
    shell.answers.set("take_pending_open_paths", () => ({ paths: pending.shift() ?? [], dropped: 0 }));
    shell.answers.set("read_directory_v2", ({ path }) => ({ name: "w", path, type: "folder", children: [] }));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    for (const name of ["list_native_grants", "read_directory_v2", "take_pending_open_paths", "read_text_file_with_revision"]) {
      const answer = shell.answers.get(name)!;
      shell.answers.set(name, async (args) => {
        const key = name === "read_text_file_with_revision" ? `read:${args.path as string}` : name;
        if (key === held) await gate;
        return answer(args);
      });
    }
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    release();
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/Asked.md");
    expect(frame.documents.state.get().content).toBe("# Asked\n");
    expect(frame.documents.state.get().openFiles.map((entry) => entry.path)).toEqual(["/w/Last.md", "/w/Asked.md"]);
    pending = [];
    stop();
  });
});

describe("frame: undo, new files and the locked-file gate", () => {
  let shell!: FakeShell;
  fakeShellPerTest((installed) => (shell = installed));
  // Next names documents that are not on this small disk; their preload fails.
  beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => undefined));

  const LIBRARY_STATE = JSON.stringify({
    schemaVersion: 2,
    data: {
      fileTree: [{ name: "Note.md", path: "/w/Note.md", type: "file" }],
      homeFolder: "/w",
      nextFiles: ["/w/A.md", "/w/B.md"],
      startOnToday: false,
      projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
    },
  });

  async function started(files: Record<string, string> = {}) {
    const fake = disk(shell, { "/c/appstate.json": LIBRARY_STATE, ...files });
    const frame = new FrameController(new NativeClient());
    const stop = frame.start();
    await settle();
    return { frame, stop, ...fake };
  }

  it("a recorded change offers the undo toast; pressing it restores the list, hides the toast and saves", async () => {
    const { frame, stop, files } = await started();
    const before = frame.settings.get().nextFiles;
    frame.updateSettings({ nextFiles: ["/w/B.md", "/w/A.md"] });
    frame.history.record({ type: "nextFiles", snapshot: before, next: ["/w/B.md", "/w/A.md"] }, "Reordered Next");
    expect(frame.notices.getState().undoToast?.message).toBe("Reordered Next");

    frame.notices.pressUndoToast();
    await settle();
    expect(frame.settings.get().nextFiles).toEqual(["/w/A.md", "/w/B.md"]);
    expect(frame.notices.getState().undoToast).toBeNull();
    expect(frame.history.getState().undo).toEqual([]);
    expect(JSON.parse(files["/c/appstate.json"]).data.nextFiles).toEqual(["/w/A.md", "/w/B.md"]);
    stop();
  });

  it("a Next list changed by hand makes the undo of the reorder fail quietly, its toast gone", async () => {
    const { frame, stop } = await started();
    frame.updateSettings({ nextFiles: ["/w/B.md", "/w/A.md"] });
    frame.history.record({ type: "nextFiles", snapshot: ["/w/A.md", "/w/B.md"], next: ["/w/B.md", "/w/A.md"] }, "Reordered Next");
    frame.updateSettings({ nextFiles: ["/w/B.md"] });
    expect(frame.notices.getState().undoToast).toBeNull();
    expect(await frame.registry.call("undoLatestEntry")).toBe(false);
    expect(frame.settings.get().nextFiles).toEqual(["/w/B.md"]);
    stop();
  });

  it("an editor page change offers its toast, whose Undo undoes it in the editor only while its document is current", async () => {
    const { frame, stop } = await started({ "/w/Doc.md": "Text\n", "/w/Other.md": "Other\n" });
    await frame.documents.requestDocumentActivation({ path: "/w/Doc.md", source: "group" });
    const undo = vi.fn();
    frame.offerEditorUndo("/w/Doc.md", "Created page", undo);
    expect(frame.notices.getState().undoToast?.message).toBe("Created page");
    // Never kept on the undo stack: only the toast offers it.
    expect(frame.history.getState().undo).toEqual([]);
    frame.notices.pressUndoToast();
    await settle();
    expect(undo).toHaveBeenCalledTimes(1);

    frame.offerEditorUndo("/w/Doc.md", "Renamed page", undo);
    await frame.documents.requestDocumentActivation({ path: "/w/Other.md", source: "group" });
    frame.notices.pressUndoToast();
    await settle();
    expect(undo).toHaveBeenCalledTimes(1);
    stop();
  });

  it("Ctrl+Z after trashing a note puts it back in the document on disk", async () => {
    const note = "---\nnotes:\n  - id: n1\n    title: Call\n    content: x\n    createdAt: 2026-01-01T00:00:00.000Z\n    deleted: true\n    deletedAt: 2026-01-02T00:00:00.000Z\n---\nBody\n";
    const { frame, stop, files } = await started({ "/w/Note.md": note });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    frame.history.record({ type: "panelTrash", filePath: "/w/Note.md", area: "notes", itemIds: ["n1"], deletedAt: "2026-01-02T00:00:00.000Z" }, "Moved note to trash");
    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    await settle();
    expect(files["/w/Note.md"]).not.toContain("deleted");
    expect(frame.documents.state.get().fileDataMap["/w/Note.md"].notes[0]).not.toHaveProperty("deleted");
    stop();
  });

  // Items as the app writes them: a trashed and restored item is written back the same.
  const ITEMS = [
    "---",
    "notes:",
    "  - id: n1",
    '    createdAt: "2026-01-01T00:00:00.000Z"',
    "    title: Call Ana",
    '    content: ""',
    "tasks:",
    "  - id: t1",
    '    createdAt: "2026-01-01T00:00:00.000Z"',
    "    content: Book the room",
    "    completed: false",
    "---",
    "Body",
    "",
  ].join("\n");

  it.each([
    ["note", "notes", "n1", "Moved 1 note to trash"],
    ["task", "tasks", "t1", "Moved 1 task to trash"],
  ] as const)("deleting a %s from the side panel offers Undo, and Ctrl+Z brings back the file's exact bytes rather than an earlier change", async (_kind, area, id, toast) => {
    const { frame, stop, files } = await started({ "/w/Note.md": ITEMS });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await settle();
    // An earlier change that Ctrl+Z must not reach first.
    frame.history.record({ type: "nextFiles", snapshot: [], next: ["/w/A.md", "/w/B.md"] }, "Added to top of Next");
    frame.changeItems("/w/Note.md", (meta) => trash(meta, area, [id], { now: new Date("2026-02-01T00:00:00.000Z") }));
    await settle();
    expect(files["/w/Note.md"]).toContain('deletedAt: "2026-02-01T00:00:00.000Z"');
    expect(frame.notices.getState().undoToast?.message).toBe(toast);

    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    await settle();
    expect(files["/w/Note.md"]).toBe(ITEMS);
    expect(frame.settings.get().nextFiles).toEqual(["/w/A.md", "/w/B.md"]);
    stop();
  });

  it("a task dragged to another place offers Undo; Ctrl+Z puts the order back on disk, redo moves it again, and a later reorder of the user's own is not undone", async () => {
    const two = ITEMS.replace("---\nBody", "  - id: t2\n    createdAt: \"2026-01-01T00:00:00.000Z\"\n    content: Send invites\n    completed: false\n---\nBody");
    const { frame, stop, files } = await started({ "/w/Note.md": two });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await settle();
    const swap = () => frame.changeItems("/w/Note.md", (meta) => ({ tasks: [meta.tasks[1]!, meta.tasks[0]!] }));
    const order = () => [...(files["/w/Note.md"] ?? "").matchAll(/- id: (t\d)/g)].map((match) => match[1]);
    swap();
    await settle();
    expect(order()).toEqual(["t2", "t1"]);
    expect(frame.notices.getState().undoToast?.message).toBe("Moved task");

    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    await settle();
    expect(files["/w/Note.md"]).toBe(two);
    expect(await frame.registry.call("redoLatestEntry")).toBe(true);
    await settle();
    expect(order()).toEqual(["t2", "t1"]);
    expect(frame.notices.getState().undoToast?.message).toBe("Redid group change");

    // The items were put back by hand since: the recorded reorder no longer applies and stays undone no further.
    frame.documents.updateFileData("/w/Note.md", { tasks: [...frame.documents.state.get().fileDataMap["/w/Note.md"]!.tasks].reverse() });
    await settle();
    expect(await frame.registry.call("undoLatestEntry")).toBe(false);
    await settle();
    expect(order()).toEqual(["t1", "t2"]);
    stop();
  });

  it.each([
    ["a task written into a group", "Added task to group", false, (meta: DocumentMetadata) => ({ tasks: groupItemWith(meta.tasks, "t1", { ...meta.tasks[0]!, id: "t3", content: "Order lunch" }) })],
    ["two tasks grouped", "Grouped 2 tasks", false, (meta: DocumentMetadata) => group(meta, "tasks", ["t1", "t2"])],
    ["a group named", "Named group", true, (meta: DocumentMetadata) => nameGroup(meta, meta.tasks[0]!.groupId!, "Venue")],
  ] as const)("%s offers Undo; Ctrl+Z writes the file back as it was and redo does it again", async (_case, toast, grouped, change) => {
    const two = ITEMS.replace("---\nBody", "  - id: t2\n    createdAt: \"2026-01-01T00:00:00.000Z\"\n    content: Send invites\n    completed: false\n---\nBody");
    const { frame, stop, files } = await started({ "/w/Note.md": two });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await settle();
    if (grouped) {
      frame.changeItems("/w/Note.md", (meta) => group(meta, "tasks", ["t1", "t2"]));
      await settle();
    }
    const before = files["/w/Note.md"];
    frame.changeItems("/w/Note.md", change);
    await settle();
    const after = files["/w/Note.md"];
    expect(after).not.toBe(before);
    expect(frame.notices.getState().undoToast?.message).toBe(toast);

    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    await settle();
    expect(files["/w/Note.md"]).toBe(before);
    expect(await frame.registry.call("redoLatestEntry")).toBe(true);
    await settle();
    expect(files["/w/Note.md"]).toBe(after);
    expect(frame.notices.getState().undoToast?.message).toBe("Redid group change");
    stop();
  });

  describe("a side-panel item dropped on another document", () => {
    const TWO = ITEMS.replace("---\nBody", "  - id: t2\n    createdAt: \"2026-01-01T00:00:00.000Z\"\n    content: Send invites\n    completed: false\n---\nBody");
    const OTHER = "# Venue\n";
    /** The sidebar row the pointer is over, as the sidebar marks a document it can drag. */
    const pointAtRow = (path: string | null) => {
      const row = document.createElement("div");
      if (path !== null) row.dataset.dragPath = path;
      // The test's document draws nothing, so it has no hit testing of its own.
      Object.defineProperty(document, "elementFromPoint", { value: () => row, configurable: true });
    };
    afterEach(() => {
      delete (document as { elementFromPoint?: unknown }).elementFromPoint;
    });
    const ids = (text: string | undefined) => [...(text ?? "").matchAll(/- id: (\w+)/g)].map((match) => match[1]);

    it("moves there with Undo; Ctrl+Z puts it back in its place, redo moves it again", async () => {
      const { frame, stop, files } = await started({ "/w/Note.md": TWO, "/w/Venue.md": OTHER });
      await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
      frame.updateSettings({ pinnedTasks: [{ id: "t1", filePath: "/w/Note.md" }] });
      await settle();
      pointAtRow("/w/Venue.md");
      expect(frame.dropItemOnDocument("tasks", "/w/Note.md", "t1", { x: 5, y: 5 })).toBe(true);
      await settle();
      expect(ids(files["/w/Note.md"])).toEqual(["n1", "t2"]);
      expect(ids(files["/w/Venue.md"])).toEqual(["t1"]);
      expect(frame.notices.getState().undoToast?.message).toBe("Moved task to Venue");
      expect(frame.settings.get().pinnedTasks).toEqual([{ id: "t1", filePath: "/w/Venue.md" }]);

      expect(await frame.registry.call("undoLatestEntry")).toBe(true);
      await settle();
      expect(files["/w/Note.md"]).toBe(TWO);
      expect(frame.settings.get().pinnedTasks).toEqual([{ id: "t1", filePath: "/w/Note.md" }]);
      expect(ids(files["/w/Venue.md"])).toEqual([]);

      expect(await frame.registry.call("redoLatestEntry")).toBe(true);
      await settle();
      expect(ids(files["/w/Venue.md"])).toEqual(["t1"]);
      expect(frame.notices.getState().undoToast?.message).toBe("Moved task to Venue again");
      stop();
    });

    it("whose item has since left that document: Ctrl+Z says so and the move leaves the history", async () => {
      const { frame, stop } = await started({ "/w/Note.md": ITEMS, "/w/Venue.md": OTHER });
      pointAtRow("/w/Venue.md");
      frame.dropItemOnDocument("notes", "/w/Note.md", "n1", { x: 5, y: 5 });
      await settle();
      await frame.documents.updateDocumentMetadataAndFlush("/w/Venue.md", (meta) => ({ ...meta, notes: [] }));
      expect(await frame.registry.call("undoLatestEntry")).toBe(false);
      expect(frame.notices.getState().errorToast?.message).toBe("That note is no longer in Venue, so its move can't be undone.");
      expect(frame.history.getState()).toEqual({ undo: [], redo: [] });
      stop();
    });

    it.each([
      ["a folder or no row", null],
      ["its own document", "/w/Note.md"],
    ])("over %s it is no move", async (_case, row) => {
      const { frame, stop } = await started({ "/w/Note.md": ITEMS });
      pointAtRow(row);
      expect(frame.dropItemOnDocument("tasks", "/w/Note.md", "t1", { x: 5, y: 5 })).toBe(false);
      stop();
    });

    it("an item no longer there is not moved, and the failure says the original was kept", async () => {
      const { frame, stop, files } = await started({ "/w/Note.md": ITEMS, "/w/Venue.md": OTHER });
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      pointAtRow("/w/Venue.md");
      frame.dropItemOnDocument("notes", "/w/Note.md", "n9", { x: 5, y: 5 });
      await settle();
      expect(frame.notices.getState().errorToast?.message).toBe("Couldn't move that note. The original note was kept.");
      expect([files["/w/Note.md"], files["/w/Venue.md"]]).toEqual([ITEMS, OTHER]);
      expect(frame.history.getState().undo).toEqual([]);
      stop();
    });
  });

  it("a Folder change of the lists alone (no file moved) is undone by Ctrl+Z and redone with the lists it left", async () => {
    const { frame, stop } = await started();
    const before = [{ id: "g1", name: "Notes", filePaths: ["/w/A.md", "/w/B.md"] }];
    const after = [{ id: "g1", name: "Notes", filePaths: ["/w/B.md", "/w/A.md"] }];
    frame.updateSettings({ fileGroups: after });
    frame.history.record({ type: "groupMove", undoId: "group-move-1", previousGroups: before, previousBoards: [] }, "Moved file");
    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    expect(frame.settings.get().fileGroups).toEqual(before);
    expect(await frame.registry.call("redoLatestEntry")).toBe(true);
    expect(frame.settings.get().fileGroups).toEqual(after);
    expect(frame.notices.getState().undoToast?.message).toBe("Redid move");
    stop();
  });

  it("a task deleted for good out of the trash leaves its pin and its planner places; one still in the trash keeps them", async () => {
    const { frame, stop } = await started({ "/w/Note.md": ITEMS });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await settle();
    const planned = (s: Record<string, unknown>) => (s.plannerAssignments as { plannerTasks: unknown[] }[]).flatMap((d) => d.plannerTasks);
    frame.updateSettings({
      pinnedTasks: [{ id: "t1", filePath: "/w/Note.md" }],
      plannerAssignments: (frame.settings.get().plannerAssignments as { day: string }[]).map((d) => (d.day === "Monday" ? { ...d, plannerTasks: [{ taskId: "t1", filePath: "/w/Note.md" }] } : d)),
    });
    frame.changeItems("/w/Note.md", (meta) => trash(meta, "tasks", ["t1"], { now: new Date("2026-02-01T00:00:00.000Z") }));
    expect(frame.settings.get().pinnedTasks).toHaveLength(1);
    expect(planned(frame.settings.get())).toHaveLength(1);
    frame.changeItems("/w/Note.md", (meta) => purge(meta, "tasks"));
    expect(frame.documents.state.get().fileDataMap["/w/Note.md"].tasks).toEqual([]);
    expect(frame.settings.get().pinnedTasks).toEqual([]);
    expect(planned(frame.settings.get())).toEqual([]);
    stop();
  });

  it.each([
    ["written at once", true],
    ["left to the autosave", false],
  ])("a pinned task ticked done in a document not open is %s", async (_case, now) => {
    const { frame, stop, files } = await started({ "/w/Note.md": ITEMS });
    const tick = (meta: any) => ({ tasks: meta.tasks.map((task: any) => ({ ...task, completed: true })) });
    await frame.documents.loadDocumentData("/w/Note.md");
    if (now) frame.changeItemsNow("/w/Note.md", tick);
    else frame.changeItems("/w/Note.md", tick);
    // No time passes: only the promises of the write itself run.
    for (let i = 0; i < 20; i += 1) await vi.advanceTimersByTimeAsync(0);
    expect(files["/w/Note.md"]!.includes("completed: true")).toBe(now);
    stop();
  });

  it("editing or trashing an item is no reorder: nothing of the kind is recorded", async () => {
    const { frame, stop } = await started({ "/w/Note.md": ITEMS });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await settle();
    frame.changeItems("/w/Note.md", (meta) => ({ tasks: meta.tasks.map((task) => ({ ...task, content: "Book the hall" })) }));
    frame.changeItems("/w/Note.md", (meta) => trash(meta, "notes", ["n1"], { now: new Date("2026-02-01T00:00:00.000Z") }));
    expect(frame.history.getState().undo.map((entry) => entry.type)).toEqual(["panelTrash"]);
    stop();
  });

  it("Ctrl+Z after a rename names the document back, and redo names it again", async () => {
    const { frame, stop } = await started({ "/w/Note.md": "# Note\n" });
    const renames: unknown[] = [];
    shell.answers.set("rename_entry_v2", (args) => {
      renames.push(args);
      const { path, newName } = args as { path: string; newName: string };
      return { newPath: `${path.slice(0, path.lastIndexOf("/"))}/${newName}`, entryToken: "t" };
    });
    expect(await frame.sidebar.renameDocument("/w/Note.md", "Plan")).toBe(true);
    expect(frame.notices.getState().undoToast?.message).toBe("Renamed to Plan.md");

    expect(await frame.registry.call("undoLatestEntry")).toBe(true);
    expect(frame.settings.get().fileTree).toMatchObject([{ name: "Note.md", path: "/w/Note.md" }]);
    expect(await frame.registry.call("redoLatestEntry")).toBe(true);
    expect(frame.settings.get().fileTree).toMatchObject([{ name: "Plan.md", path: "/w/Plan.md" }]);
    expect(renames).toMatchObject([
      { path: "/w/Note.md", newName: "Plan.md" },
      { path: "/w/Plan.md", newName: "Note.md" },
      { path: "/w/Note.md", newName: "Plan.md" },
    ]);
    stop();
  });

  it.each([
    ["no library folder", { homeFolder: null }, {}, null, "Choose the Velmar folder before creating a file."],
    ["the file manager", { homeFolder: "/w" }, { todayOpen: false }, "files", undefined],
    ["the Today panel", { homeFolder: "/w" }, { todayOpen: true }, "today", undefined],
  ])("the new-file command with %s", async (_name, settings, view, surface, toast) => {
    const { frame, stop } = await started();
    frame.updateSettings(settings);
    frame.view.update((v) => ({ ...v, ...view }));
    const request = await frame.handleNewFile();
    expect(request?.surface ?? null).toBe(surface);
    expect(frame.notices.getState().errorToast?.message).toBe(toast);
    stop();
  });

  it.each([
    ["another Folder's focus is cleared", "g2", null],
    ["the target Folder's own focus stays", "g1", "g1"],
  ])("a prompt in a Folder clears the sidebar search and the focus: %s", async (_case, focused, after) => {
    const { frame, stop } = await started();
    frame.updateSettings({ focusedGroupId: focused, expandedGroups: [] });
    frame.sidebar.search.setQuery("plan");
    frame.openNewFilePrompt({ surface: "groups", folder: "/w/G1", fromShortcut: false, group: { id: "g1", index: 0 } });
    expect(frame.sidebar.search.state.get().query).toBe("");
    expect(frame.settings.get()).toMatchObject({ focusedGroupId: after, expandedGroups: ["g1"], showLeftSidebar: true, focusMode: false });
    stop();
  });

  it.each([
    ["the Today panel closes", "today", (frame: FrameController) => frame.view.update((v) => ({ ...v, todayOpen: false }))],
    ["the sidebar is hidden", "groups", (frame: FrameController) => frame.updateSettings({ showLeftSidebar: false })],
    ["focus mode starts", "next", (frame: FrameController) => frame.updateSettings({ focusMode: true })],
  ] as const)("the prompt goes away when its surface is hidden: %s", async (_case, surface, hide) => {
    const { frame, stop } = await started();
    frame.updateSettings({ showLeftSidebar: true, focusMode: false });
    frame.view.update((v) => ({ ...v, todayOpen: surface === "today" }));
    frame.openNewFilePrompt({ surface, folder: "/w", fromShortcut: false });
    // Other changes leave it where it is.
    frame.updateSettings({ pinnedFiles: [] });
    frame.view.update((v) => ({ ...v, visitedModes: [...v.visitedModes] }));
    expect(frame.view.get().newFilePrompt).toMatchObject({ surface });
    hide(frame);
    expect(frame.view.get().newFilePrompt).toBeNull();
    stop();
  });

  it("opening the prompt closes an open context menu", async () => {
    const { frame, stop } = await started();
    let closed = 0;
    const menu = mount(createElement(ContextMenu, { x: 10, y: 10, onClose: () => (closed += 1), children: "New File" }));
    frame.openNewFilePrompt({ surface: "files", folder: "/w", fromShortcut: false });
    expect(closed).toBe(1);
    menu.unmount();
    stop();
  });

  it("a document created from the prompt is opened and placed in the tree and at the end of Next", async () => {
    const { frame, stop, files } = await started();
    frame.openNewFilePrompt({ surface: "next", folder: "/w", fromShortcut: true, addToNext: true, afterNode: "/w/Note.md" });
    expect(frame.settings.get()).toMatchObject({ showLeftSidebar: true, focusMode: false });
    expect(await frame.createFromPrompt("Idea")).toBe("/w/Idea.md");
    expect(files["/w/Idea.md"]).toBe("");
    expect(frame.documents.state.get().activeFile).toBe("/w/Idea.md");
    expect(frame.settings.get().nextFiles).toEqual(["/w/A.md", "/w/B.md", "/w/Idea.md"]);
    expect((frame.settings.get().fileTree as { path: string }[]).map((node) => node.path)).toEqual(["/w/Note.md", "/w/Idea.md"]);
    expect(frame.view.get().newFilePrompt).toBeNull();
    // From the shortcut the editor shows, ready for typing at the end.
    expect(frame.editorFocusEnd.get()).toBe("/w/Idea.md");
    stop();
  });

  it("a document named in the Today panel is created in the library folder and planned for today; a failed name keeps the prompt", async () => {
    const { frame, stop, files } = await started();
    frame.newTodayFile();
    expect(frame.view.get().newFilePrompt).toMatchObject({ surface: "today", folder: "/w" });
    expect(await frame.createFromPrompt("a/b")).toBeNull();
    expect(frame.view.get().newFilePrompt).toMatchObject({ surface: "today" });
    expect(await frame.createFromPrompt("Errand")).toBe("/w/Errand.md");
    expect(files["/w/Errand.md"]).toBe("");
    expect(frame.today.files()).toContain("/w/Errand.md");
    expect(frame.view.get().newFilePrompt).toBeNull();
    expect(frame.editorFocusEnd.get()).toBeNull();
    stop();
  });

  it.each([
    ["the Today panel's New file", (frame: FrameController) => frame.newTodayFile()],
    ["the new-file command while Today is open", async (frame: FrameController) => {
      frame.view.update((v) => ({ ...v, todayOpen: true }));
      await frame.handleNewFile(false);
    }],
  ])("%s plans the document on today's day of the dated week in calendar mode", async (_case, open) => {
    vi.setSystemTime(new Date("2026-03-04T12:00:00.000Z"));
    const { frame, stop } = await started();
    frame.updateSettings({ calendarMode: true, firstDay: "Monday", calendarTimezone: "UTC", showLeftSidebar: false });
    await open(frame);
    expect(frame.view.get().newFilePrompt?.plannerDay).toEqual({ day: "Wednesday", scope: { kind: "week", weekKey: "2026-03-02" } });
    expect(await frame.createFromPrompt("Errand")).toBe("/w/Errand.md");
    const week = (frame.settings.get().weeklyPlannerData as Record<string, { day: string; filePaths: string[] }[]>)["2026-03-02"]!;
    expect(week.find((day) => day.day === "Wednesday")!.filePaths).toEqual(["/w/Errand.md"]);
    expect(frame.today.files()).toEqual(["/w/Errand.md"]);
    stop();
  });

  it("the alarms, the Tracker and chat drafts are saved through the stores plugged into the frame, and only while plugged", async () => {
    const { frame, stop, files } = await started();
    const saved = () => JSON.parse(files["/c/appstate.json"]!).data;
    const listeners = new Set<() => void>();
    let alarms: unknown = { sound: "chime", alarms: {} };
    const steps: string[] = [];
    const unplug = frame.plugStores({
      alarms: { fileAlarms: () => alarms, subscribe: (listener) => (listeners.add(listener), () => listeners.delete(listener)) },
      tracker: { showTracker: () => true, persist: async () => void steps.push("tracker") },
      chatDrafts: { saveAll: async () => void steps.push("drafts") },
    });

    // A changed alarm saves the app state after the short delay, with the store's alarms and Tracker switch.
    alarms = { sound: "bell", alarms: { "/w/Note.md": { at: 1 } } };
    for (const listener of listeners) listener();
    await settle();
    expect(saved()).toMatchObject({ fileAlarms: alarms, showTracker: true });

    // Before anything must be durable: drafts first, the Tracker before the app state.
    await frame.makeEverythingDurable();
    expect(steps).toEqual(["drafts", "tracker"]);

    unplug();
    expect(listeners.size).toBe(0);
    frame.updateSettings({ showTracker: false, fileAlarms: { alarms: {} } });
    await frame.saveAppState(true);
    expect(saved()).toMatchObject({ showTracker: false, fileAlarms: { alarms: {} } });
    await frame.makeEverythingDurable();
    expect(steps).toEqual(["drafts", "tracker"]);
    stop();
  });

  // A write that failed earlier and Export Everything: the state's own write
  // is done again by the export, which then goes on; another file's failure
  // still stops it before anything is listed.
  it.each<[string, string, RegExp]>([
    ["the app state", "/c/appstate.json", /^Exported 3 Markdown files\./],
    ["a file the planner wrote", "/w/Plan.md", /^Export failed: /],
  ])("an earlier failed write of %s and Export Everything", async (_, failedPath, status) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { frame, stop, files } = await started();
    const write = shell.answers.get("write_text_file_with_revision")!;
    let failing = true;
    shell.answers.set("write_text_file_with_revision", (args) => {
      if (failing && args.path === failedPath) throw { code: "io_error", message: "No space left on device." };
      return write(args);
    });
    if (failedPath === "/c/appstate.json") frame.updateSettings({ leftSidebarWidth: 333 });
    else void frame.queue.queuedWrite(failedPath, "plan").catch(() => undefined);
    await settle();
    expect(frame.queue.getFailures().map((failure) => failure.path)).toEqual([failedPath]);
    failing = false;

    const listed = ["/w/Note.md", "/w/A.md", "/w/B.md"];
    const hash = (path: string) => path.length.toString(16).padStart(64, "0");
    shell.answers.set("pick_transfer_export_destination_grant", () => "/out/Library.velmar");
    shell.answers.set("list_transfer_markdown_inventory_v1", () => ({ paths: listed, lines: listed.map((path) => `${hash(path)}\n`).join("") }));
    shell.answers.set("export_transfer_archive_v1", ({ documentPreconditions }) => ({
      destination: "/out/Library.velmar", archiveRevision: "a", documentCount: (documentPreconditions as unknown[]).length, ghostCount: 0, uncompressedBytes: "1", exportedAt: "2026-03-01T10:00:00Z",
    }));
    const exporting = frame.dataWork.exportAll();
    await settle();
    await exporting;
    expect(frame.dataWork.state.get().transferStatus).toMatch(status);
    if (failedPath === "/c/appstate.json") expect(JSON.parse(files["/c/appstate.json"]!).data.leftSidebarWidth).toBe(333);
    stop();
  });

  it("a tab's New File and the new-file command name the document in the Folder the sidebar shows, right after the current document", async () => {
    const alpha = { id: "alpha", name: "Alpha", folderPath: "/w/Alpha", filePaths: ["/w/Alpha/a.md", "/w/Alpha/b.md"] };
    const state = JSON.parse(LIBRARY_STATE);
    state.data.fileGroups = [alpha];
    state.data.projectLayout.fileGroups = [{ ...alpha, projectId: null }];
    const { frame, stop } = await started({ "/c/appstate.json": JSON.stringify(state), "/w/Alpha/a.md": "A\n" });
    shell.answers.set("path_exists_v2", () => true);
    shell.answers.set("scan_project_layout_markers_v1", () => ({ rootPath: "/w", rootEntryToken: "t", projects: [], groups: [], issues: [] }));
    expect(await frame.newFileFromAddMenu()).toBe(true);
    expect(frame.view.get().newFilePrompt).toMatchObject({ surface: "groups", folder: "/w/Alpha", group: { id: "alpha", index: 2 } });

    await frame.documents.requestDocumentActivation({ path: "/w/Alpha/a.md", source: "group" });
    await frame.handleNewFile(true);
    expect(frame.view.get().newFilePrompt).toMatchObject({ surface: "groups", folder: "/w/Alpha", group: { id: "alpha", index: 1 } });
    stop();
  });

  it("a document made current is remembered for the Folder listing it and the Project containing it", async () => {
    const { frame, stop } = await started({ "/w/P/n.md": "# N\n" });
    frame.updateSettings({
      projects: [{ id: "p1", name: "Launch", createdAt: "", folderPath: "/w/P", groupIds: [], folderPaths: [], filePaths: [] }],
      fileGroups: [{ id: "g1", name: "Notes", folderPath: "/w/P/Notes", projectId: "p1", filePaths: ["/w/P/n.md"], createdAt: new Date(0) }],
    });
    await frame.documents.requestDocumentActivation({ path: "/w/P/n.md", source: "group" });
    await settle();
    expect(frame.settings.get().collectionLastFiles).toEqual({ "group:g1": "/w/P/n.md", "project:p1": "/w/P/n.md" });
    stop();
  });

  it("a document opened from a list makes a tab holding it current, remembers it there and opens its Folder", async () => {
    const { frame, stop } = await started({ "/w/B/n.md": "# N\n" });
    frame.updateSettings({
      projects: [
        { id: "p1", name: "A", createdAt: "", folderPath: "/w/A", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p2", name: "B", createdAt: "", folderPath: "/w/B", groupIds: [], folderPaths: [], filePaths: [] },
      ],
      fileGroups: [{ id: "g2", name: "Notes", folderPath: "/w/B", projectId: "p2", filePaths: ["/w/B/n.md"], createdAt: new Date(0) }],
      activeProjectIds: ["p1", "p2"],
      sidebarTabKey: "p1",
      sidebarRememberFile: true,
      expandedGroups: [],
    });
    frame.sidebar.open("/w/B/n.md", "group");
    await settle();
    expect(frame.settings.get()).toMatchObject({ sidebarTabKey: "p2", sidebarLastFiles: { p2: "/w/B/n.md" }, expandedGroups: ["g2"] });
    stop();
  });

  it("in the Project view a tab holding one Project makes its document current without a history entry, which no tab remembers; a failure is logged", async () => {
    const { frame, stop } = await started({ "/w/A/a.md": "# A\n", "/w/B/b.md": "# B\n" });
    const errors = vi.mocked(console.error);
    errors.mockClear();
    frame.updateSettings({
      projects: [
        { id: "p1", name: "A", createdAt: "", folderPath: "/w/A", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p2", name: "B", createdAt: "", folderPath: "/w/B", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p3", name: "C", createdAt: "", folderPath: "/w/C", groupIds: [], folderPaths: [], filePaths: [] },
      ],
      fileGroups: [
        { id: "g1", name: "A", folderPath: "/w/A", projectId: "p1", filePaths: ["/w/A/a.md"], createdAt: new Date(0) },
        { id: "g2", name: "B", folderPath: "/w/B", projectId: "p2", filePaths: ["/w/B/b.md"], createdAt: new Date(0) },
        { id: "g3", name: "C", folderPath: "/w/C", projectId: "p3", filePaths: ["/w/C/gone.md"], createdAt: new Date(0) },
      ],
      activeProjectIds: ["p1", "p2", "p3"],
      sidebarTabKey: "p1",
      sidebarRememberFile: true,
    });
    await frame.documents.requestDocumentActivation({ path: "/w/A/a.md", source: "group" });
    await settle();
    frame.updateSettings({ editorView: "project" });
    const history = frame.documents.state.get().history.entries;
    frame.sidebar.selectTab("p2");
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/B/b.md");
    expect(frame.documents.state.get().history.entries).toEqual(history);
    frame.sidebar.selectTab("p3");
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/B/b.md");
    expect(errors.mock.calls.some(([text]) => text === "View: could not follow the tab to its Project:")).toBe(true);
    // The user's own document is remembered for the tab it was open in; the one the view moved to is not.
    expect(frame.settings.get().sidebarLastFiles).toEqual({ p2: "/w/A/a.md" });
    stop();
  });

  it("an empty editor shows the Overview of the one Project a tab changed to, and again when the current document goes; a tab's remembered file wins", async () => {
    const { frame, stop } = await started({ "/w/B/Beta.md": "# Beta\n", "/w/C/c.md": "# C\n", "/w/C/n.md": "# N\n" });
    frame.updateSettings({
      projects: [
        { id: "p1", name: "A", createdAt: "", folderPath: "/w/A", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p2", name: "Beta", createdAt: "", folderPath: "/w/B", overviewFile: "Beta.md", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p3", name: "C", createdAt: "", folderPath: "/w/C", overviewFile: "c.md", groupIds: [], folderPaths: [], filePaths: [] },
      ],
      fileTree: [
        { name: "B", path: "/w/B", type: "folder", children: [{ name: "Beta.md", path: "/w/B/Beta.md", type: "file" }] },
        { name: "C", path: "/w/C", type: "folder", children: [{ name: "c.md", path: "/w/C/c.md", type: "file" }, { name: "n.md", path: "/w/C/n.md", type: "file" }] },
      ],
      activeProjectIds: ["p1", "p2", "p3"],
      sidebarTabKey: "p1",
      sidebarRememberFile: true,
      sidebarLastFiles: { p3: "/w/C/n.md" },
      appMode: "editor",
    });
    expect(frame.status.get().initialOpenDone).toBe(true);
    frame.sidebar.selectTab("p3");
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/C/n.md");

    // The remembered file deleted outside: the tab forgets it, and its Overview takes the empty editor.
    frame.external.changes.handleRemoved(["/w/C/n.md"]);
    await settle();
    expect(frame.settings.get().sidebarLastFiles).toEqual({});
    expect(frame.documents.state.get().activeFile).toBe("/w/C/c.md");

    frame.external.changes.handleRemoved(["/w/C/c.md"]);
    frame.sidebar.selectTab("p2");
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/B/Beta.md");
    stop();
  });

  it("the menu's Today entry shows and hides the Today panel; a shortcut from the browser that hides a side moves the keyboard zone off it", async () => {
    const { frame, stop } = await started();
    await settle();
    shell.emit("toggle-today", null);
    expect(frame.view.get().todayOpen).toBe(true);
    shell.emit("toggle-today", null);
    expect(frame.view.get().todayOpen).toBe(false);
    frame.navigation.zone.update((z) => ({ ...z, zone: "left" }));
    shell.emit("browser://shortcut", "sidebar.left");
    expect(frame.settings.get().showLeftSidebar).toBe(false);
    expect(frame.navigation.zone.get().zone).toBe("planner");
    stop();
  });

  it("Escape in the browser's strip is the page's Escape action: it closes the AI chat first", async () => {
    const { frame, stop } = await started();
    const close = vi.fn();
    frame.navigation.plugAiChat({ isOpen: () => true, open: () => undefined, close });
    shell.emit("browser://escape", null);
    expect(close).toHaveBeenCalledOnce();
    stop();
  });

  it("once repair begins, the menu's events and files the system asks to open are left alone", async () => {
    const { frame, stop } = await started();
    const takes = () => shell.calls.filter((call) => call.name === "take_pending_open_paths").length;
    const before = takes();
    frame.enterRepair();
    shell.emit("toggle-today", null);
    shell.emit("open-paths-requested", null);
    await settle();
    expect([frame.view.get().todayOpen, takes()]).toEqual([false, before]);
    stop();
  });

  it("turning focus mode on moves a keyboard zone on either side to the centre", async () => {
    const { frame, stop } = await started();
    for (const side of ["left", "right"] as const) {
      frame.updateSettings({ focusMode: false });
      frame.navigation.zone.update((z) => ({ ...z, zone: side }));
      frame.updateSettings({ focusMode: true });
      expect(frame.navigation.zone.get().zone).toBe("planner");
    }
    stop();
  });

  it("Ctrl+F opens the sidebar search while the sidebar is shown", async () => {
    const { frame, stop } = await started();
    const press = () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "f", code: "KeyF", ctrlKey: true, bubbles: true, cancelable: true }));
    press();
    expect(frame.sidebar.searchRequests.get()).toBe(1);
    frame.updateSettings({ showLeftSidebar: false });
    press();
    expect(frame.sidebar.searchRequests.get()).toBe(1);
    stop();
  });

  it.each([
    ["opens the tab's remembered document", { p2: "/w/B/n.md" }, "/w/B/n.md", { p2: "/w/B/n.md" }],
    ["remembers the current document for a tab without one", {}, "/w/Note.md", { p2: "/w/Note.md" }],
  ])("with tab memory on, a tab made current by a Project key %s", async (_case, remembered, active, after) => {
    const { frame, stop } = await started({ "/w/B/n.md": "# N\n", "/w/Note.md": "# Note\n" });
    frame.updateSettings({
      projects: [
        { id: "p1", name: "A", createdAt: "", folderPath: "/w/A", groupIds: [], folderPaths: [], filePaths: [] },
        { id: "p2", name: "B", createdAt: "", folderPath: "/w/B", groupIds: [], folderPaths: [], filePaths: [] },
      ],
      activeProjectIds: ["p1", "p2"],
      sidebarTabKey: "p1",
      sidebarRememberFile: true,
      sidebarLastFiles: remembered,
    });
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "tree" });
    frame.sidebar.toggleProjectAt(1);
    await settle();
    expect(frame.settings.get().sidebarTabKey).toBe("p2");
    expect(frame.documents.state.get().activeFile).toBe(active);
    expect(frame.settings.get().sidebarLastFiles).toEqual(after);
    stop();
  });

  it("Shift+Ctrl+N asks for a new folder in the library folder, and Shift+Ctrl+O for a folder to add", async () => {
    const { frame, stop } = await started();
    shell.answers.set("pick_workspace_grants", () => null);
    const press = (key: string) => document.body.dispatchEvent(new KeyboardEvent("keydown", { key, code: `Key${key}`, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
    press("N");
    expect(frame.files.newFolderIn.get()).toBe("/w");
    press("O");
    await settle();
    expect(shell.calls.some((call) => call.name === "pick_workspace_grants")).toBe(true);
    stop();
  });

  it("the right panel's Board button outside the board mode closes the board picker and makes the selected Project's board current", async () => {
    const { frame, stop } = await started();
    const planner = createPlannerServices(frame);
    const board = (id: string, extra: Record<string, unknown>) => ({ id, name: id, createdAt: "", columns: [], ...extra });
    frame.updateSettings({
      projects: [{ id: "p1", name: "Launch", createdAt: "", groupIds: [], folderPaths: [], filePaths: [] }],
      boards: [board("workspace", { role: "default" }), board("launch", { role: "default", projectId: "p1" }), board("sprint", { role: "optional", projectId: "p1" })],
      activeProjectIds: ["p1"],
      activeBoardId: "sprint",
    });
    planner.view.update((v) => ({ ...v, boardPickerOpen: true }));
    boardCornerOutsideBoard(planner);
    expect(planner.view.get().boardPickerOpen).toBe(false);
    expect(frame.settings.get().activeBoardId).toBe("launch");
    stop();
  });

  it("closes the Tracker's week when the window is shown after the week ended, and tries again at the next focus after a failure", async () => {
    vi.setSystemTime(new Date("2026-03-04T12:00:00Z"));
    const state = JSON.parse(LIBRARY_STATE);
    state.data = { ...state.data, firstDay: "Monday", lastTrackerResetDate: "2026-03-02", calendarTimezone: "UTC" };
    const tracker = `---\n${JSON.stringify({ habits: [{ id: "h", name: "Run", checked: { Monday: true } }] })}\n---\n\n`;
    const { frame, stop, files } = await started({ "/c/appstate.json": JSON.stringify(state), "/w/Tracker.md": tracker });
    const planner = createPlannerServices(frame);
    const stopPlanner = planner.start();
    await settle();
    expect(planner.tracker.state.get().data.habits).toHaveLength(1);
    expect(files["/w/TrackerHistory.md"]).toBeUndefined();

    const write = shell.answers.get("write_text_file_with_revision")!;
    shell.answers.set("write_text_file_with_revision", (args) => {
      if (args.path === "/w/TrackerHistory.md") throw { code: "io_error", message: "disk full" };
      return write(args);
    });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.setSystemTime(new Date("2026-03-10T12:00:00Z"));
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(errors.mock.calls.map((call) => call[0])).toContain("Failed to save Tracker history:");
    expect(frame.settings.get().lastTrackerResetDate).toBe("2026-03-02");
    expect((planner.tracker.state.get().data.habits[0] as { checked?: unknown } | undefined)?.checked).toEqual({ Monday: true });

    shell.answers.set("write_text_file_with_revision", write);
    window.dispatchEvent(new Event("focus"));
    await settle();
    expect(files["/w/TrackerHistory.md"]).toContain("## Week of 2026-03-02");
    expect(frame.settings.get().lastTrackerResetDate).toBe("2026-03-10");
    expect((planner.tracker.state.get().data.habits[0] as { checked?: unknown } | undefined)?.checked).toEqual({});
    stopPlanner();
    stop();
  });

  it.each([
    ["a chosen day plans the document there", "Friday" as const, ["/w/Note.md"]],
    ["Cancel plans nothing", null, []],
  ])("the Folder file menu's Add to Planner asks in the dialog: %s", async (_case, answer, planned) => {
    const { frame, stop } = await started({ "/w/Note.md": "# Note\n" });
    const planner = createPlannerServices(frame);
    const stopPlanner = planner.start();
    const asked = layoutMenuActions(frame.layout, () => frame.settings.get(), { rename: async () => {}, archive: async () => {}, reveal: async () => {} }).planFile("/w/Note.md");
    const question = frame.layout.planningFile.cell.get();
    expect(question?.question).toBe("/w/Note.md");
    question!.answer(answer);
    await asked;
    const friday = (frame.settings.get().plannerAssignments as { day: string; filePaths: string[] }[]).find((day) => day.day === "Friday");
    expect(friday?.filePaths ?? []).toEqual(planned);
    expect(frame.layout.planningFile.cell.get()).toBeNull();
    stopPlanner();
    stop();
  });

  it("the user's calendar is asked nothing while Events are off, and its access is read each time they are turned on", async () => {
    const { frame, stop } = await started();
    shell.answers.set("check_calendar_authorization", () => "denied");
    const reads = () => shell.calls.filter((call) => call.name === "check_calendar_authorization").length;
    frame.updateSettings({ calendarEnabled: false });
    const planner = createPlannerServices(frame);
    const stopPlanner = planner.start();
    await settle();
    expect(reads()).toBe(0);
    frame.updateSettings({ calendarEnabled: true });
    await settle();
    expect(reads()).toBe(1);
    frame.updateSettings({ calendarEnabled: false });
    frame.updateSettings({ calendarEnabled: true });
    await settle();
    expect(reads()).toBe(2);
    stopPlanner();
    stop();
  });

  it("a side-panel task released over a board column joins it as a card only when the board shows its document", async () => {
    const { frame, stop } = await started({ "/w/Note.md": ITEMS, "/w/Other.md": ITEMS.replace("id: t1", "id: t2") });
    const planner = createPlannerServices(frame);
    const stopPlanner = planner.start();
    await frame.documents.requestDocumentActivation({ path: "/w/Note.md", source: "group" });
    await frame.documents.loadDocumentData("/w/Other.md");
    await settle();
    const links = { groupIds: [], folderPaths: [], filePaths: ["/w/Note.md"] };
    frame.updateSettings({
      appMode: "board",
      projects: [{ id: "p", name: "Launch", createdAt: "", ...links, links }],
      boards: [{ id: "board-project-p", name: "Launch", role: "default", projectId: "p", createdAt: "", columns: [{ id: "todo", name: "To Do", filePaths: [], taskRefs: [], cardOrder: [] }] }],
    });
    await settle();
    const column = document.createElement("section");
    column.dataset.boardColumn = "todo";
    column.dataset.boardId = "board-project-p";
    document.body.append(column);
    Object.defineProperty(document, "elementFromPoint", { value: () => column, configurable: true });
    const cards = () => (frame.settings.get().boards as { id: string; columns: { taskRefs: unknown[] }[] }[]).find((b) => b.id === "board-project-p")!.columns[0]!.taskRefs;

    expect(planner.dropTaskOnBoard("/w/Other.md", "t2", { x: 5, y: 5 })).toBe(true);
    expect(cards()).toEqual([]);
    expect(planner.dropTaskOnBoard("/w/Note.md", "t1", { x: 5, y: 5 })).toBe(true);
    expect(cards()).toEqual([{ taskId: "t1", filePath: "/w/Note.md" }]);
    expect(frame.notices.getState().undoToast?.message).toBe("Added task to Board");
    column.remove();
    Reflect.deleteProperty(document, "elementFromPoint");
    stopPlanner();
    stop();
  });

  it("a locked document asked for while locked waits behind the gate and opens once unlocked", async () => {
    const { frame, stop } = await started();
    shell.answers.set("locked_file_read", () => ({ text: "secret", revision: "L1" }));
    const result = await frame.documents.requestDocumentActivation({ path: "/w/Secret.mdlock", source: "group", disposition: "replace-open-set" });
    expect(result.status).toBe("superseded");
    expect(frame.documents.state.get().pendingUnlock).toEqual({ path: "/w/Secret.mdlock", disposition: "replace-open-set" });
    expect(shell.calls.some((call) => call.name === "locked_file_read")).toBe(false);

    shell.answers.set("locked_files_status", () => ({ state: "ready", unlocked: true }));
    await frame.refreshLockedFilesStatus();
    await settle();
    expect(frame.documents.state.get()).toMatchObject({ pendingUnlock: null, activeFile: "/w/Secret.mdlock" });
    stop();
  });

  it("a row removed from the sidebar whose document is gone from the disk leaves the saved lists too; one still there stays in them", async () => {
    const { frame, stop, files } = await started({ "/w/Kept.md": "# Kept\n" });
    shell.answers.set("path_exists_v2", ({ path }) => (path as string) in files);
    const rows = ["Kept", "Gone"].map((name) => ({ name: `${name}.md`, path: `/w/${name}.md`, type: "file" }));
    frame.updateSettings({ fileTree: [...rows, { name: "Other.md", path: "/w/Other.md", type: "file" }], nextFiles: ["/w/Kept.md", "/w/Gone.md"] });
    expect(await frame.sidebar.removeFromSidebar(["/w/Kept.md", "/w/Gone.md"])).toBe(true);
    expect(frame.settings.get().nextFiles).toEqual(["/w/Kept.md"]);
    stop();
  });

  it("a backup with resource files takes the files of the Resources folder the core names for a selected document", async () => {
    const { frame, stop, writes } = await started({ "/w/Plan.md": "# Plan\n" });
    const resources = { name: "Plan", path: "/w/Plan", type: "folder", children: [{ name: "photo.png", path: "/w/Plan/photo.png", type: "file" }] };
    frame.updateSettings({
      fileTree: [{ name: "Plan.md", path: "/w/Plan.md", type: "file" }, resources],
      backupFolder: "/B", backupSelection: ["/w/Plan.md"], backupResourceFiles: true,
    });
    shell.answers.set("managed_resource_folder", ({ documentPath }) => (documentPath === "/w/Plan.md" ? "/w/Plan" : null));
    shell.answers.set("authorization_status", () => ({ authorized: true, requiresReauthorization: false }));
    const backedUp: unknown[] = [];
    shell.answers.set("create_backup_v2", ({ filePaths }) => (backedUp.push(filePaths), {}));
    const appStateWrites = () => writes.filter((write) => write.path === "/c/appstate.json").length;
    const before = appStateWrites();
    await frame.dataWork.backup.run(true);
    expect(backedUp).toEqual([["/w/Plan.md", "/w/Plan/photo.png"]]);
    // A backup holds documents only: the app state is not written for it.
    expect(appStateWrites()).toBe(before);
    stop();
  });

  it("keeps the core's reason while the locked-files status cannot be read, and forgets it once it can", async () => {
    const { frame, stop } = await started();
    shell.answers.set("locked_files_status", () => {
      throw { code: "io_error", operation: "Locked files keyring", message: "The keyring is locked" };
    });
    await frame.refreshLockedFilesStatus();
    expect(frame.status.get()).toMatchObject({ lockedFiles: null, lockedFilesLocked: true, lockedFilesProblem: "The keyring is locked" });
    shell.answers.set("locked_files_status", () => ({ state: "ready", unlocked: false }));
    await frame.refreshLockedFilesStatus();
    expect(frame.status.get()).toMatchObject({ lockedFiles: { state: "ready" }, lockedFilesProblem: null });
    stop();
  });

  it("once unlocked, the tree's other locked documents are read again for their titles", async () => {
    const { frame, stop } = await started();
    const tree = ["A", "B", "C"].map((name) => ({ name: `${name}.mdlock`, path: `/w/${name}.mdlock`, type: "file" }));
    frame.updateSettings({ fileTree: [{ name: "w", path: "/w", type: "folder", children: [...tree, { name: "Plain.md", path: "/w/Plain.md", type: "file" }] }] });
    const read: string[] = [];
    shell.answers.set("locked_file_read", ({ path }) => (read.push(path as string), { text: `# ${path}\n`, revision: "L1" }));
    shell.answers.set("locked_files_status", () => ({ state: "ready", unlocked: true }));
    await frame.refreshLockedFilesStatus();
    await settle();
    expect(read.sort()).toEqual(["/w/A.mdlock", "/w/B.mdlock", "/w/C.mdlock"]);
    expect(Object.keys(frame.documents.state.get().fileDataMap)).toEqual(expect.arrayContaining(["/w/A.mdlock", "/w/B.mdlock", "/w/C.mdlock"]));
    stop();
  });

  it("text typed in a locked document is saved when the core locks without the page asking, then leaves the page", async () => {
    const { frame, stop } = await started();
    shell.answers.set("locked_files_status", () => ({ state: "ready", unlocked: true }));
    await frame.refreshLockedFilesStatus();
    shell.answers.set("locked_file_read", () => ({ text: "secret", revision: "L1" }));
    const saved: string[] = [];
    shell.answers.set("locked_file_write", ({ contents }) => (saved.push(contents as string), { revision: `L${saved.length + 1}` }));
    await frame.documents.requestDocumentActivation({ path: "/w/Secret.mdlock", source: "group" });
    frame.documents.state.update((state) => ({ ...state, content: "secret, typed on" }));

    // Another window locked: the state event makes the page read the status.
    shell.answers.set("locked_files_status", () => ({ state: "ready", unlocked: false }));
    await frame.refreshLockedFilesStatus();
    expect(saved).toEqual(["secret, typed on"]);
    expect(frame.store.findIdByPath("/w/Secret.mdlock")).toBeUndefined();
    expect(frame.documents.state.get()).toMatchObject({ pendingUnlock: { path: "/w/Secret.mdlock" } });
    expect(frame.documents.state.get().content).not.toContain("secret");
    expect(frame.notices.getState().errorToast).toBeNull();
    stop();
  });

  // The bubble's feed and requests go through the frame as the native bubble sends and reads them.
  describe("the floating bubble", () => {
    const feeds = () => shell.calls.filter((call) => call.name === "bubble_set_feed").map((call) => JSON.parse(call.args.feed as string));

    it("gets the workspace 200 ms after a change of Next, and the newest feed only", async () => {
      const { frame, stop } = await started();
      onTestFinished(stop);
      expect(feeds().at(-1)).toMatchObject({ ready: true, next: [{ path: "/w/A.md", title: "A" }, { path: "/w/B.md", title: "B" }] });
      const sent = feeds().length;
      frame.updateSettings({ nextFiles: ["/w/B.md"] });
      await vi.advanceTimersByTimeAsync(150);
      frame.updateSettings({ nextFiles: ["/w/A.md"] });
      await vi.advanceTimersByTimeAsync(199);
      expect(feeds()).toHaveLength(sent);
      await vi.advanceTimersByTimeAsync(1);
      expect(feeds().slice(sent)).toEqual([expect.objectContaining({ next: [expect.objectContaining({ path: "/w/A.md" })] })]);
    });

    it("an empty name makes Untitled.md in a new Inbox folder, listed in the tree and shown in the editor", async () => {
      const { frame, stop, files } = await started();
      onTestFinished(stop);
      const made: string[] = [];
      shell.answers.set("path_exists_v2", ({ path }) => made.includes(path as string) || files[path as string] !== undefined);
      shell.answers.set("create_directory_v2", ({ path }) => void made.push(path as string));
      frame.setMode("planner");
      shell.emit("bubble-create-file", { name: "  ", projectId: "", groupId: "" });
      await settle();
      expect(made).toEqual(["/w/Inbox"]);
      expect(files["/w/Inbox/Untitled.md"]).toBe("");
      expect(frame.documents.state.get().activeFile).toBe("/w/Inbox/Untitled.md");
      expect(frame.settings.get().appMode).toBe("editor");
      const paths = (nodes: { path: string; children?: unknown[] }[]): string[] => nodes.flatMap((node) => [node.path, ...paths((node.children ?? []) as typeof nodes)]);
      expect(paths(frame.settings.get().fileTree as { path: string }[])).toContain("/w/Inbox/Untitled.md");
      expect(frame.notices.getState().errorToast).toBeNull();
    });
  });

  // The panel's events go through the frame's own Quick Search, as the native panel sends them.
  describe("a Quick Search result chosen in the panel", () => {
    const PROJECTS = [
      { id: "p1", name: "Alpha", createdAt: "", folderPath: "/w/A", groupIds: [], folderPaths: [], filePaths: [] },
      { id: "p2", name: "Beta", createdAt: "", folderPath: "/w/B", groupIds: [], folderPaths: [], filePaths: [] },
    ];
    const FOLDERS = [
      { id: "g-in", name: "Plans", projectId: "p2", folderPath: "/w/B/Plans", filePaths: [] },
      { id: "g-free", name: "Loose", filePaths: [] },
    ];
    const BUDGET_TASKS = JSON.stringify({
      tasks: [
        { id: "t-one", content: "budget only", completed: false, createdAt: "2026-01-01T00:00:00.000Z" },
        { id: "t-both", content: "march budget review", completed: false, createdAt: "2026-01-01T00:00:00.000Z" },
        { id: "t-none", content: "unrelated", completed: false, createdAt: "2026-01-01T00:00:00.000Z" },
      ],
    });

    async function searching(files: Record<string, string> = {}) {
      const running = await started({ "/w/B/Plan.md": "# Plan\n", "/w/Free.md": "# Free\n", ...files });
      running.frame.updateSettings({ projects: PROJECTS, fileGroups: FOLDERS, activeProjectIds: ["p1"], sidebarTabKey: "p1", expandedGroups: [] });
      // Quick Search only acts once it has seen the page; a cluttered view shows what activation clears.
      running.frame.view.update((view) => ({ ...view, fileManagerOpen: true, todayOpen: true }));
      running.frame.updateSettings({ focusMode: true, showLeftSidebar: false });
      const choose = async (id: string) => {
        shell.emit("quick-search-activate", { id });
        await settle();
      };
      // Stopped even when an expectation fails, so no frame of this test answers the next one's shell.
      onTestFinished(() => running.stop());
      return { ...running, choose };
    }

    const workspaceShown = { focusMode: false, showLeftSidebar: true };

    it.each<[string, string, Record<string, unknown>, Record<string, unknown>]>([
      ["adds a Project to the selection and shows its tab", "project:p2", {}, { ...workspaceShown, activeProjectIds: ["p1", "p2"], sidebarTabKey: "p2" }],
      ["selects only that Project when Projects combine with and", "project:p2", { projectCombineMode: "and" }, { ...workspaceShown, activeProjectIds: ["p2"], sidebarTabKey: "p2" }],
      ["focuses a Folder's Project and opens the Folder", "folder:g-in", {}, { ...workspaceShown, activeProjectIds: ["p1", "p2"], sidebarTabKey: "p2", expandedGroups: ["g-in"] }],
    ])("%s, with the file manager and Today closed", async (_case, id, before, expected) => {
      const { frame, choose } = await searching();
      frame.updateSettings(before);
      await choose(id);
      expect(frame.settings.get()).toMatchObject(expected);
      expect(frame.view.get()).toMatchObject({ fileManagerOpen: false, todayOpen: false });
    });

    it("shows the sidebar and opens a Folder of no Project, leaving the selection and the views as they are", async () => {
      const { frame, choose } = await searching();
      await choose("folder:g-free");
      expect(frame.settings.get()).toMatchObject({ showLeftSidebar: true, focusMode: true, activeProjectIds: ["p1"], expandedGroups: ["g-free"] });
      expect(frame.view.get()).toMatchObject({ fileManagerOpen: true, todayOpen: true });
    });

    it.each<[string, string, Record<string, unknown>]>([
      ["a Project that is gone", "project:gone", { activeProjectIds: ["p1"], sidebarTabKey: "p1" }],
      ["a Folder that is gone", "folder:gone", { activeProjectIds: ["p1"], expandedGroups: [] }],
      ["an id of another kind", "tab:p2", { activeProjectIds: ["p1"], sidebarTabKey: "p1" }],
    ])("leaves the workspace alone for %s", async (_case, id, expected) => {
      const { frame, choose } = await searching();
      await choose(id);
      expect(frame.settings.get()).toMatchObject({ ...expected, focusMode: true, showLeftSidebar: false });
      expect(frame.view.get()).toMatchObject({ fileManagerOpen: true, todayOpen: true });
    });

    it.each<[string, (frame: FrameController) => unknown, unknown]>([
      ["editor", (frame) => frame.settings.get().appMode, "editor"],
      ["planner", (frame) => frame.settings.get().appMode, "planner"],
      ["board", (frame) => frame.settings.get().appMode, "board"],
      ["browser", (frame) => frame.settings.get().appMode, "browser"],
      ["creator", (frame) => frame.settings.get().appMode, "creator"],
      ["today", (frame) => frame.view.get().todayOpen, false],
      ["file-manager", (frame) => frame.view.get().fileManagerOpen, true],
      ["settings", (frame) => frame.view.get().settingsDialog, expect.objectContaining({ open: true, tab: null })],
      ["shortcuts", (frame) => frame.view.get().settingsDialog, expect.objectContaining({ open: true, tab: "shortcuts" })],
    ])("the %s command", async (id, read, expected) => {
      const { frame, choose } = await searching();
      if (id === "editor") frame.setMode("planner");
      await choose(`command:${id}`);
      expect(read(frame)).toEqual(expected);
    });

    it("the AI chat command opens the AI chat panel and leaves the mode alone", async () => {
      const { frame, choose } = await searching();
      const open = vi.fn();
      frame.navigation.plugAiChat({ isOpen: () => false, open, close: () => undefined });
      const mode = frame.settings.get().appMode;
      await choose("command:ai");
      expect(open).toHaveBeenCalledOnce();
      expect(frame.settings.get().appMode).toBe(mode);
    });

    it("opens a document inside a Project as the sidebar does: the workspace shown, the Folder focus cleared, its tab followed", async () => {
      const { frame, choose } = await searching();
      frame.updateSettings({ activeProjectIds: ["p1", "p2"] });
      frame.setMode("planner");
      frame.sidebar.focusedFolder.update(() => "g-in");
      await choose("file:/w/B/Plan.md");
      expect(frame.documents.state.get().activeFile).toBe("/w/B/Plan.md");
      expect(frame.settings.get()).toMatchObject({ ...workspaceShown, appMode: "editor", sidebarTabKey: "p2" });
      expect(frame.view.get()).toMatchObject({ fileManagerOpen: false, todayOpen: false });
      expect(frame.sidebar.focusedFolder.get()).toBeNull();
    });

    it("adds a document of no Project to the open ones and makes the No project tab current", async () => {
      const { frame, choose } = await searching();
      await choose("file:/w/B/Plan.md");
      await choose("file:/w/Free.md");
      expect(frame.documents.state.get().activeFile).toBe("/w/Free.md");
      expect(frame.documents.state.get().openFiles.map((file) => file.path)).toEqual(["/w/B/Plan.md", "/w/Free.md"]);
      expect(frame.settings.get()).toMatchObject({ appMode: "editor", sidebarTabKey: "__no_project__" });
    });

    it("a document found in its tasks opens with the Tasks tab shown and the task holding the most terms selected", async () => {
      const { frame, choose } = await searching({ "/w/B/Budget.md": `---\n${BUDGET_TASKS}\n---\n\nBody\n` });
      const selected: (string | null)[] = [];
      frame.rightPanelKeys.current = { select: (id) => void selected.push(id), activate: () => false };
      shell.answers.set("quick_search_files", ({ terms }) => ({
        results: [{ path: "/w/B/Budget.md", hits: (terms as string[]).map(() => ["tasks"]), snippet: { kind: "tasks", text: "budget only" } }],
      }));
      frame.updateSettings({ showRightPanel: false, rightPanelTab: "notes", fileTree: [{ name: "Budget.md", path: "/w/B/Budget.md", type: "file" }] });
      shell.emit("quick-search-query", { seq: 7, query: "Budget  MARCH" });
      await settle();
      const sent = shell.calls.filter((call) => call.name === "quick_search_set_results").map((call) => JSON.parse(call.args.results as string));
      expect(sent.at(-1)).toMatchObject({ seq: 7, empty: "No results", sections: [{ title: "Files", items: [{ id: "file:/w/B/Budget.md", focus: "tasks" }] }] });

      await choose("file:/w/B/Budget.md");
      await vi.advanceTimersByTimeAsync(1000);
      expect(frame.documents.state.get().activeFile).toBe("/w/B/Budget.md");
      expect(frame.settings.get()).toMatchObject({ showRightPanel: true, rightPanelTab: "tasks" });
      expect(selected).toEqual(["t-both"]);
    });

    it.each<[string, QuickActivation, string]>([
      ["a Folder's sidebar row", { kind: "folder", id: "g-in" }, '<div data-group-id="g-free"></div><div data-group-id="g-in"></div>'],
      ["a free document's row in the tree", { kind: "file", path: "/w/Free.md" }, '<div data-tree-path="/w/B/Plan.md"></div><div data-tree-path="/w/Free.md"></div>'],
    ])("scrolls %s into view once it is drawn, looking on each frame", async (_case, activation, rows) => {
      const { frame } = await searching();
      const queue: (() => void)[] = [];
      const root = document.createElement("div");
      await activateQuickSearchResult(frame, activation, (run) => void queue.push(run), root);
      queue.shift()!();
      queue.shift()!();
      root.innerHTML = rows;
      const row = root.lastElementChild as HTMLElement;
      row.scrollIntoView = vi.fn();
      (root.firstElementChild as HTMLElement).scrollIntoView = vi.fn();
      queue.shift()!();
      expect(row.scrollIntoView).toHaveBeenCalledWith({ block: "nearest" });
      expect(root.firstElementChild!.scrollIntoView).not.toHaveBeenCalled();
      expect(queue).toEqual([]);
    });

    it("lists documents outside Projects once the panel's Connected files only is turned off, and saves that choice", async () => {
      const { frame } = await searching();
      frame.updateSettings({ fileTree: [{ name: "Plan.md", path: "/w/B/Plan.md", type: "file" }, { name: "Plain.md", path: "/w/Plain.md", type: "file" }] });
      const answer = async (seq: number) => {
        shell.emit("quick-search-query", { seq, query: "pla" });
        await settle();
        const sent = shell.calls.filter((call) => call.name === "quick_search_set_results").map((call) => JSON.parse(call.args.results as string));
        const last = sent.at(-1);
        return { checked: last.option.checked, files: last.sections.find((section: { title: string }) => section.title === "Files")?.items.map((item: { id: string }) => item.id) };
      };
      expect(await answer(1)).toEqual({ checked: true, files: ["file:/w/B/Plan.md"] });
      shell.emit("quick-search-option", { id: "connected-only", checked: false });
      expect(frame.settings.get().quickSearchConnectedOnly).toBe(false);
      expect(await answer(2)).toEqual({ checked: false, files: ["file:/w/Plain.md", "file:/w/B/Plan.md"] });
    });

    it("sends the panel its combinations and accent at start and again whenever either changes", async () => {
      const { frame } = await searching();
      const configs = () => shell.calls.filter((call) => call.name === "quick_search_configure").map((call) => JSON.parse(call.args.config as string));
      expect(configs()).toEqual([{ shortcuts: ["Shift+Cmd+Space"], accent: expect.any(String) }]);
      frame.updateSettings({ accentColor: "#ff0000" });
      frame.updateSettings({ keybindingOverrides: { quickSearch: ["Ctrl+Alt+K"] } });
      frame.updateSettings({ showRightPanel: true });
      expect(configs().slice(1)).toEqual([
        { shortcuts: ["Shift+Cmd+Space"], accent: "#ff0000" },
        { shortcuts: ["Ctrl+Alt+K"], accent: "#ff0000" },
      ]);
      frame.updateSettings({ keybindingOverrides: {} });
    });
  });
});

describe("frame: what closing the window writes first", () => {
  let shell!: FakeShell;
  fakeShellPerTest((installed) => (shell = installed));

  const STATE = JSON.stringify({
    schemaVersion: 2,
    data: {
      activeFile: "/w/Note.md",
      fileTree: [{ name: "Note.md", path: "/w/Note.md", type: "file" }],
      homeFolder: "/w",
      projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
    },
  });
  const NOTE = ["---", "notes:", "  - id: n1", '    createdAt: "2026-01-01T00:00:00.000Z"', "    title: Call Ana", '    content: ""', "---", "Body", ""].join("\n");
  const icons = () => ({ load: vi.fn(async () => undefined), flush: vi.fn(async () => undefined), storeIcon: vi.fn(async () => undefined) });
  const closed = () => shell.calls.filter((call) => call.name === "plugin:window|close").length;

  it("a note draft the side panel still holds reaches its document before the window closes, and before a layout change", async () => {
    const { files } = disk(shell, { "/c/appstate.json": STATE, "/w/Note.md": NOTE });
    const frame = new FrameController(new NativeClient(), icons());
    const stop = frame.start();
    await settle();
    expect(frame.documents.state.get().activeFile).toBe("/w/Note.md");
    // The panel's note editor saves its draft once typing pauses; until then only the panel has it.
    let draft: string | null = "Call Ana at noon";
    frame.sidePanelFlusher.current = (target) => {
      if (target !== null || draft === null) return;
      const title = draft;
      draft = null;
      frame.changeItems("/w/Note.md", (current) => ({ notes: current.notes.map((note) => ({ ...note, title })) }));
    };

    await frame.closeGuard!.runGuarded();
    expect(files["/w/Note.md"]).toContain("title: Call Ana at noon");
    expect(closed()).toBe(1);

    draft = "Call Ana at one";
    await frame.makeEverythingDurable();
    expect(files["/w/Note.md"]).toContain("title: Call Ana at one");
    stop();
  });

  it("the icon cache is read at start-up and written out before the window closes; a failed write is logged and the window still closes", async () => {
    disk(shell, { "/c/appstate.json": STATE, "/w/Note.md": NOTE });
    const cache = icons();
    const frame = new FrameController(new NativeClient(), cache);
    const stop = frame.start();
    await settle();
    expect(cache.load).toHaveBeenCalledTimes(1);

    await frame.closeGuard!.runGuarded();
    expect(cache.flush).toHaveBeenCalledTimes(1);
    expect(closed()).toBe(1);

    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    cache.flush.mockRejectedValueOnce(new Error("disk full"));
    frame.closeGuard!.closingItself = false;
    await frame.closeGuard!.runGuarded();
    expect(logged).toHaveBeenCalledWith("Icon cache could not be flushed while closing:", expect.any(Error));
    expect(frame.status.get().closeFailure).toBeNull();
    expect(closed()).toBe(2);
    stop();
  });
});
