// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { createStateCell, type DocumentSet } from "../../../src/stores/activation";
import { NativeClientError } from "../../../src/platform/native";
import { DRAFT_BEFORE_MOVE, DRAFT_BEFORE_RENAME, MOVE_FAILED, MOVE_TAKEN, READ_FOLDER_FAILED, RESOURCES_MOVE_TOGETHER, REMOVE_UNSAVED, SidebarController, type SidebarClient } from "../../../src/stores/sidebar";
import { relistInFolder } from "../../../src/app/layoutOperations/documentPlacement";
import { AppHistory, PENDING_WAIT_MS, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";

function setup(
  options: {
    ready?: boolean; client?: Partial<SidebarClient>; flush?: () => Promise<void>; saveChatDrafts?: () => Promise<void>; withResources?: readonly string[];
    history?: AppHistory;
  } = {},
) {
  const settings = createStateCell<Record<string, unknown>>({ homeFolder: "/lib", fileTree: [{ name: "a", path: "/lib/a", type: "folder", children: [] }] });
  const documents = {
    state: createStateCell({ activeFile: null as string | null, openFiles: [] as { path: string }[], fileDataMap: {}, selectedPaths: new Set<string>() }),
    requestDocumentActivation: vi.fn(async () => ({ status: "activated" })),
    remapPendingPaths: () => undefined,
    beginPathBarrier: () => true,
    endPathBarrier: () => undefined,
  };
  let ready = options.ready ?? true;
  let becameReady = () => {};
  const readyNow = new Promise<void>((resolve) => (becameReady = resolve));
  if (ready) becameReady();
  const toasts: string[] = [];
  const recorded: { before: readonly string[]; after: readonly string[]; message: string }[] = [];
  const log: string[] = [];
  const client: SidebarClient = {
    pickWorkspaceGrants: async () => null,
    readDirectory: async (path) => ({ name: "x", path, type: "folder", children: [{ name: "n.md", path: `${path}/n.md`, type: "file" }] }),
    moveEntry: async (_path, to) => ({ newPath: to }),
    renameEntry: async (path, name) => ({ newPath: `${path.slice(0, path.lastIndexOf("/"))}/${name}` }),
    searchFiles: async (requestId) => ({ requestId, results: [] }),
    cancelSearch: async () => true,
    ...options.client,
  };
  const controller = new SidebarController({
    settings,
    updateSettings: (patch) => settings.update((s) => ({ ...s, ...patch })),
    documents: documents as unknown as DocumentSet,
    store: {
      beginExternalPathBarrier: (path: string) => (log.push(`save ${path}`), {}),
      flushExternalPathBarrier: options.flush ?? (async () => undefined),
      remapExternalPathBarrier: () => undefined,
      releaseExternalPathBarrier: () => undefined,
    } as never,
    client,
    isReady: () => ready,
    whenReady: () => readyNow,
    showErrorToast: (text) => toasts.push(text),
    showEditor: () => toasts.push("editor shown"),
    openNewFileRow: (folder) => toasts.push(`new file in ${folder}`),
    dropInPlanner: (path, day, week) => toasts.push(`planned ${path} on ${day} of week ${week}`),
    // The frame's lists-only move, which records the change for Undo.
    relistInFolder: (folderId, paths, index) => settings.update((s) => relistInFolder(s, paths, folderId, index)),
    recordNextChange: (before, after, message) => recorded.push({ before, after, message }),
    recordTreeChange: (before) => {
      log.push(`undo tree of ${before.length} roots`);
      options.history?.record({ type: "fileTree", snapshot: before });
    },
    recordFolderOrder: (before) => void log.push(`undo Folder order ${(before as { id: string }[]).map((group) => group.id).join()}`),
    recordRename: () => undefined,
    recording: (work) => (options.history ? options.history.recording(work) : work()),
    noteOwnMove: () => undefined,
    saveChatDrafts: options.saveChatDrafts ?? (async () => void log.push("chat drafts saved")),
    saveNow: () => void log.push("saved now"),
    forgetGone: async () => undefined,
    hasResourceFolder: async (path) => options.withResources?.includes(path) ?? false,
    renameWithResources: async (path, name) => (log.push(`rename with resources ${path} ${name}`), true),
  });
  const activate = (path: string | null) => documents.state.update((s) => ({ ...s, activeFile: path }));
  const setReady = (on: boolean) => {
    ready = on;
    if (on) becameReady();
  };
  return { controller, settings, documents, toasts, recorded, log, activate, setReady };
}

describe("the sidebar controller", () => {
  it("records each document made current in Recent once the frame is ready, never an unsaved one", () => {
    const { controller, settings, activate, setReady } = setup({ ready: false });
    const stop = controller.start();
    activate("/lib/early.md");
    expect(settings.get().recentFiles).toBeUndefined();
    setReady(true);
    activate("/lib/one.md");
    activate("untitled-1.md");
    activate("/lib/two.md");
    activate("/lib/one.md");
    expect(settings.get().recentFiles).toEqual(["/lib/one.md", "/lib/two.md"]);
    stop();
    activate("/lib/after.md");
    expect(settings.get().recentFiles).toEqual(["/lib/one.md", "/lib/two.md"]);
  });

  it("records a document the stacked editors made current only once they close, the latest in front", () => {
    const { controller, settings, activate } = setup();
    const stop = controller.start();
    activate("/lib/one.md");
    controller.holdRecent("/lib/block-a.md");
    activate("/lib/block-a.md");
    controller.holdRecent("/lib/block-b.md");
    activate("/lib/block-b.md");
    expect(settings.get().recentFiles).toEqual(["/lib/one.md"]);
    controller.releaseRecent();
    expect(settings.get().recentFiles).toEqual(["/lib/block-b.md", "/lib/block-a.md", "/lib/one.md"]);
    activate("/lib/block-a.md");
    expect(settings.get().recentFiles).toEqual(["/lib/block-a.md", "/lib/block-b.md", "/lib/one.md"]);
    stop();
  });

  it("holds a folder chosen while the saved state loads until that state is in place", async () => {
    const { controller, settings, setReady } = setup({ ready: false, client: { pickWorkspaceGrants: async () => [{ path: "/else" }] } });
    const opening = controller.openFolder();
    await new Promise((resolve) => setTimeout(resolve, 0));
    // The saved state arrives and replaces what the frame held.
    settings.update(() => ({ homeFolder: "/lib", fileTree: [{ name: "lib", path: "/lib", type: "folder", children: [] }] }));
    setReady(true);
    expect(await opening).toEqual(["/else"]);
    expect((settings.get().fileTree as { path: string }[]).map((node) => node.path)).toEqual(["/lib", "/else"]);
  });

  it("adds each chosen folder as an open root once; a cancelled picker adds nothing", async () => {
    const picks: unknown[] = [null, [{ path: "/else", role: "workspace", kind: "directory" }], [{ path: "/else" }, { path: "/lib/a" }]];
    const { controller, settings } = setup({ client: { pickWorkspaceGrants: async () => picks.shift() } });
    expect(await controller.openFolder()).toEqual([]);
    expect(await controller.openFolder()).toEqual(["/else"]);
    await controller.openFolder();
    const tree = settings.get().fileTree as { path: string; expanded?: boolean; children?: { path: string }[] }[];
    expect(tree.map((node) => node.path)).toEqual(["/lib/a", "/else"]);
    expect(tree[1]).toMatchObject({ name: "else", expanded: true, children: [{ path: "/else/n.md" }] });
  });

  it("adds chosen folders the way the Open folder dialog answered; cancelling it adds nothing", async () => {
    const answers: ("flat" | "tree" | null)[] = ["flat", null];
    const asked: (readonly string[])[] = [];
    const { controller, settings } = setup({ client: { pickWorkspaceGrants: async () => [{ path: "/else" }, { path: "/more" }] } });
    (controller as any).deps.chooseFolderMode = async (paths: readonly string[]) => (asked.push(paths), answers.shift()!);
    expect(await controller.openFolder()).toEqual(["/else", "/more"]);
    expect(await controller.openFolder()).toEqual([]);
    expect(asked).toEqual([["/else", "/more"], ["/else", "/more"]]);
    const tree = settings.get().fileTree as { path: string; mode?: string }[];
    expect(tree.filter((node) => node.path !== "/lib/a").map((node) => [node.path, node.mode])).toEqual([["/else", "flat"], ["/more", "flat"]]);
  });

  it("offers a single chosen folder to the Project first: moved or cancelled adds no root; connecting goes on", async () => {
    const answers: ("adopted" | "connect" | null)[] = ["adopted", null, "connect"];
    const offered: string[] = [];
    const { controller, settings } = setup({ client: { pickWorkspaceGrants: async () => [{ path: "/else" }] } });
    (controller as any).deps.offerToAdopt = async (path: string) => (offered.push(path), answers.shift()!);
    expect(await controller.openFolder()).toEqual([]);
    expect(await controller.openFolder()).toEqual([]);
    expect((settings.get().fileTree as { path: string }[]).map((node) => node.path)).toEqual(["/lib/a"]);
    expect(await controller.openFolder()).toEqual(["/else"]);
    expect(offered).toEqual(["/else", "/else", "/else"]);
  });

  it("says so when a chosen folder cannot be read, keeping the others", async () => {
    const { controller, settings, toasts } = setup({
      client: {
        pickWorkspaceGrants: async () => [{ path: "/bad" }, { path: "/good" }],
        readDirectory: async (path) => {
          if (path === "/bad") throw new Error("denied");
          return { name: "good", path, type: "folder", children: [] };
        },
      },
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await controller.openFolder()).toEqual(["/good"]);
    logged.mockRestore();
    expect(toasts).toEqual([READ_FOLDER_FAILED]);
    expect((settings.get().fileTree as { path: string }[]).map((n) => n.path)).toEqual(["/lib/a", "/good"]);
  });

  it("opens a clicked document from the tree, toggles a clicked folder, and only selects with modifiers", () => {
    const { controller, settings, documents } = setup();
    controller.clickTreeRow(["/lib/a", "/lib/b.md"], "/lib/a", { toggle: false, range: false });
    expect((settings.get().fileTree as { expanded?: boolean }[])[0].expanded).toBe(true);
    controller.clickTreeRow(["/lib/a", "/lib/b.md"], "/lib/b.md", { toggle: true, range: false });
    expect(documents.requestDocumentActivation).not.toHaveBeenCalled();
    expect(controller.selection.get().selected).toEqual(new Set(["/lib/a", "/lib/b.md"]));
    controller.clickTreeRow(["/lib/a", "/lib/b.md"], "/lib/b.md", { toggle: false, range: false });
    expect(documents.requestDocumentActivation).toHaveBeenCalledWith({ path: "/lib/b.md", source: "tree", disposition: "replace-open-set" });
  });

  it("a double click opens the document in the editor; a right click selects an unselected row only", async () => {
    const { controller, toasts } = setup();
    await controller.openInEditor("/lib/b.md");
    expect(toasts).toEqual(["editor shown"]);
    controller.clickTreeRow(["/lib/a", "/lib/b.md", "/lib/c.md"], "/lib/b.md", { toggle: true, range: false });
    controller.clickTreeRow(["/lib/a", "/lib/b.md", "/lib/c.md"], "/lib/c.md", { toggle: true, range: false });
    controller.selectForMenu("/lib/c.md");
    expect(controller.selection.get().selected).toEqual(new Set(["/lib/b.md", "/lib/c.md"]));
    controller.selectForMenu("/lib/a");
    expect(controller.selection.get()).toEqual({ selected: new Set(["/lib/a"]), anchor: "/lib/a" });
  });

  it("moves a legacy flat favourites list into the scoped lists once a session, so a later unfavourite stays", () => {
    const { controller, settings } = setup();
    settings.update((s) => ({
      ...s,
      favoriteFiles: ["/lib/work/a.md", "/lib/b.md", "/lib/b.md"],
      favoritesByScope: { p_work: ["/lib/work/z.md"] },
      projects: [{ id: "p_work", name: "Work", folderPath: "/lib/work" }],
    }));
    controller.adoptLegacyFavorites();
    expect(settings.get().favoritesByScope).toEqual({ p_work: ["/lib/work/z.md", "/lib/work/a.md"], __all__: ["/lib/work/a.md", "/lib/b.md"] });
    controller.toggleFavorite("/lib/b.md");
    controller.adoptLegacyFavorites();
    expect((settings.get().favoritesByScope as Record<string, string[]>).__all__).toEqual(["/lib/work/a.md"]);
  });

  it("keeps the selection to what a Project filter shows, and drops a focused Folder the filter hides", () => {
    const { controller } = setup();
    controller.selection.update(() => ({ selected: new Set(["/lib/a/x.md", "/lib/b/y.md"]), anchor: "/lib/b/y.md" }));
    const before = controller.selection.get();
    controller.keepSelectionWithin(new Set(["/lib/a", "/lib/a/x.md", "/lib/b/y.md"]));
    expect(controller.selection.get()).toBe(before);
    controller.keepSelectionWithin(new Set(["/lib/a", "/lib/a/x.md"]));
    expect(controller.selection.get()).toEqual({ selected: new Set(["/lib/a/x.md"]), anchor: null });
    controller.focusedFolder.update(() => "g-b");
    controller.keepFocusWithin(new Set(["g-a", "g-b"]));
    expect(controller.focusedFolder.get()).toBe("g-b");
    controller.keepFocusWithin(new Set(["g-a"]));
    expect(controller.focusedFolder.get()).toBeNull();
  });

  it("keeps pins, favourites, open Folders and Next in the saved settings", () => {
    const { controller, settings } = setup();
    controller.togglePinned("/lib/p.md");
    controller.toggleFavorite("/lib/f.md");
    controller.toggleFolderGroup("g1");
    controller.dropIntoNext(["/lib/n1.md"], 0);
    controller.dropIntoNext(["/lib/n2.md"], 0);
    controller.dropIntoNext(["/lib/n1.md"], 0);
    expect(settings.get()).toMatchObject({
      pinnedFiles: ["/lib/p.md"],
      favoritesByScope: { __all__: ["/lib/f.md"] },
      expandedGroups: ["g1"],
      nextFiles: ["/lib/n1.md", "/lib/n2.md"],
    });
    controller.togglePinned("/lib/p.md");
    controller.toggleFolderGroup("g1");
    expect(settings.get()).toMatchObject({ pinnedFiles: [], expandedGroups: [] });
  });
});

describe("reordering Pinned and Favorites", () => {
  it.each([
    ["pinned", { pinnedFiles: ["/a", "/b", "/c"] }, (s: Record<string, unknown>) => s.pinnedFiles],
    ["favorites", { favoritesByScope: { __all__: ["/a", "/b", "/c"], p1: ["/x"] } }, (s: Record<string, any>) => s.favoritesByScope.__all__],
  ] as const)("%s: a row dropped before another takes its place, other scopes untouched", (list, saved, read) => {
    const { controller, settings } = setup();
    settings.update((s) => ({ ...s, ...saved }));
    controller.reorderList(list, ["/c"], 0);
    expect(read(settings.get())).toEqual(["/c", "/a", "/b"]);
    controller.reorderList(list, ["/c"], 3);
    expect(read(settings.get())).toEqual(["/a", "/b", "/c"]);
    if (list === "favorites") expect((settings.get().favoritesByScope as Record<string, string[]>).p1).toEqual(["/x"]);
  });
});

describe("dropping into Next", () => {
  // Next as saved: a, fav, b, c; with favourites hidden the list draws a, b, c.
  it.each([
    ["before the second shown row, past the hidden one", ["/b"], 1, undefined, ["/a", "/fav", "/b", "/c"]],
    ["a row moved to the top", ["/c"], 0, undefined, ["/c", "/a", "/fav", "/b"]],
    ["a row moved past the last shown row", ["/a"], 3, undefined, ["/fav", "/b", "/c", "/a"]],
    ["a new document before the shown row under the pointer", ["/new"], 1, undefined, ["/a", "/fav", "/new", "/b", "/c"]],
    ["without the shown list the index is the saved one", ["/new"], 1, "saved", ["/a", "/new", "/fav", "/b", "/c"]],
  ])("%s", (_what, dropped, index, mode, after) => {
    const { controller, settings } = setup();
    settings.update((s) => ({ ...s, nextFiles: ["/a", "/fav", "/b", "/c"] }));
    controller.dropIntoNext(dropped, index, mode === "saved" ? undefined : ["/a", "/b", "/c"]);
    expect(settings.get().nextFiles).toEqual(after);
  });

  it.each([
    ["a reorder", ["/c"], 0, "Updated Next order"],
    ["a new document at the top", ["/new"], 0, "Added to top of Next"],
    ["a new document at the end", ["/new"], 3, "Added to bottom of Next"],
    ["a new document between rows", ["/new"], 1, "Updated Next order"],
  ])("records %s for Undo with the list before and after", (_what, dropped, index, message) => {
    const { controller, settings, recorded } = setup();
    settings.update((s) => ({ ...s, nextFiles: ["/a", "/b", "/c"] }));
    controller.dropIntoNext(dropped, index);
    expect(recorded).toEqual([{ before: ["/a", "/b", "/c"], after: settings.get().nextFiles, message }]);
  });

  it("records nothing when a drop leaves Next as it was", () => {
    const { controller, settings, recorded } = setup();
    settings.update((s) => ({ ...s, nextFiles: ["/a", "/b"] }));
    controller.dropIntoNext(["/a"], 0);
    controller.dropIntoNext(["/b"], 2);
    expect(recorded).toEqual([]);
    expect(settings.get().nextFiles).toEqual(["/a", "/b"]);
  });
});

describe("removing rows from the sidebar", () => {
  const tree = [
    { name: "a", path: "/lib/a", type: "folder", expanded: true, children: [{ name: "x.md", path: "/lib/a/x.md", type: "file" }, { name: "y.md", path: "/lib/a/y.md", type: "file" }] },
    { name: "b", path: "/lib/b", type: "folder", children: [{ name: "z.md", path: "/lib/b/z.md", type: "file" }] },
  ];

  it("saves first, keeps the old tree for Undo, drops the rows and closes their open entries but the current one", async () => {
    const { controller, settings, documents, log } = setup();
    settings.update((s) => ({ ...s, fileTree: tree }));
    documents.state.update((s) => ({ ...s, activeFile: "/lib/b/z.md", openFiles: [{ path: "/lib/a/y.md" }, { path: "/lib/b/z.md" }, { path: "/out.md" }] }));
    controller.selectForMenu("/lib/a/x.md");
    expect(await controller.removeFromSidebar(["/lib/a/x.md", "/lib/b"])).toBe(true);
    expect(log).toEqual(["save /lib/a/x.md", "save /lib/b", "undo tree of 2 roots"]);
    expect(settings.get().fileTree).toEqual([{ ...tree[0], children: [tree[0].children[1]] }]);
    expect(documents.state.get().openFiles.map((open) => open.path)).toEqual(["/lib/a/y.md", "/lib/b/z.md", "/out.md"]);
    expect(controller.selection.get().selected.size).toBe(0);
    await controller.removeFromSidebar(["/lib/a/y.md"]);
    expect(documents.state.get().openFiles.map((open) => open.path)).toEqual(["/lib/b/z.md", "/out.md"]);
  });

  it("removes nothing when pending edits cannot be saved, and saves at once when the tree is emptied", async () => {
    const failing = setup({ flush: async () => Promise.reject(new Error("disk full")) });
    failing.settings.update((s) => ({ ...s, fileTree: tree }));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await failing.controller.removeFromSidebar(["/lib/a"])).toBe(false);
    expect(failing.toasts).toEqual([REMOVE_UNSAVED]);
    expect(failing.settings.get().fileTree).toBe(tree);

    const emptying = setup();
    emptying.settings.update((s) => ({ ...s, fileTree: tree }));
    await emptying.controller.removeFromSidebar(["/lib/a", "/lib/b"]);
    expect(emptying.settings.get().fileTree).toEqual([]);
    expect(emptying.log.at(-1)).toBe("saved now");
  });

  describe("Ctrl+Z while the pending edits are being saved", () => {
    afterEach(() => vi.useRealTimers());

    it.each([
      ["undoes the removal once it is done", false, ["tree of 2 roots"]],
      ["undoes the change before, as soon as the save fails", true, ["Folder order"]],
    ] as const)("%s", async (_what, saveFails, expected) => {
      vi.useFakeTimers();
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      const history = new AppHistory(new NoticeCenter<HistoryEntry>());
      const undone: string[] = [];
      history.handle("groupMove", () => (undone.push("Folder order"), true));
      history.handle("fileTree", (entry) => (undone.push(`tree of ${(entry.snapshot as unknown[]).length} roots`), true));
      history.record({ type: "groupMove", undoId: "group-move-1", previousGroups: [] });
      let saved!: () => void;
      const flush = () => new Promise<void>((resolve, reject) => (saved = saveFails ? () => reject(new Error("disk full")) : resolve));
      const { controller, settings } = setup({ flush, history });
      settings.update((s) => ({ ...s, fileTree: tree }));
      const removing = controller.removeFromSidebar(["/lib/a"]);
      await vi.advanceTimersByTimeAsync(0);

      const pressed = history.undoLatestEntry();
      // Held just short of the bound, the press has taken back nothing.
      await vi.advanceTimersByTimeAsync(PENDING_WAIT_MS - 1);
      expect(undone).toEqual([]);
      saved();
      expect(await removing).toBe(!saveFails);
      expect(await pressed).toBe(true);
      expect(undone).toEqual(expected);
    });
  });
});

describe("moving a document into a folder", () => {
  it.each([
    ["a taken name is named as such", new NativeClientError("already_exists", "taken"), MOVE_TAKEN],
    ["any other failure says the destination may be unavailable", new NativeClientError("io", "disk"), MOVE_FAILED],
  ])("%s, and the document stays where it was", async (_what, error, toast) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { controller, settings, toasts } = setup({ client: { moveEntry: async () => Promise.reject(error) } });
    const before = settings.get();
    expect(await controller.moveToFolder("/lib/a/n.md", "/lib/b")).toBeNull();
    quiet.mockRestore();
    expect(toasts).toEqual([toast]);
    expect(settings.get()).toBe(before);
  });
});

describe("renaming and moving one path at a time", () => {
  const calls = { rename: (c: SidebarController) => c.renameTo("/lib/a/n.md", "m.md"), move: (c: SidebarController) => c.moveToFolder("/lib/a/n.md", "/lib/b") };

  it.each([
    ["rename", DRAFT_BEFORE_RENAME],
    ["move", DRAFT_BEFORE_MOVE],
  ] as const)("a %s waits for the chat drafts and stops, saying so, when they cannot be saved", async (kind, toast) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const touched: string[] = [];
    const { controller, toasts, log } = setup({
      saveChatDrafts: async () => Promise.reject(new Error("disk full")),
      client: { renameEntry: async () => (touched.push("rename"), { newPath: "" }), moveEntry: async () => (touched.push("move"), { newPath: "" }) },
    });
    expect(await calls[kind](controller)).toBeNull();
    quiet.mockRestore();
    expect(toasts).toEqual([toast]);
    expect(touched).toEqual([]);
    expect(log).toEqual([]);
  });

  it.each(["rename", "move"] as const)("a %s of a document with a Resources folder is refused instead of leaving the folder behind", async (kind) => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const touched: string[] = [];
    const { controller, toasts, log } = setup({
      withResources: ["/lib/a/n.md"],
      client: { renameEntry: async () => (touched.push("rename"), { newPath: "" }), moveEntry: async () => (touched.push("move"), { newPath: "" }) },
    });
    expect(await calls[kind](controller)).toBeNull();
    quiet.mockRestore();
    expect(toasts).toEqual([RESOURCES_MOVE_TOGETHER]);
    expect(touched).toEqual([]);
    expect(log).toEqual(["chat drafts saved"]);
  });

  it("renaming a document with a Resources folder from the field goes to the relocation that carries the folder along", async () => {
    const touched: string[] = [];
    const { controller, log } = setup({ withResources: ["/lib/a/n.md"], client: { renameEntry: async () => (touched.push("rename"), { newPath: "" }) } });
    expect(await controller.renameDocument("/lib/a/n.md", "Plan")).toBe(true);
    expect(log).toEqual(["rename with resources /lib/a/n.md Plan.md"]);
    expect(touched).toEqual([]);
  });

  it.each(["rename", "move"] as const)("a second %s of a path already moving is dropped without a word", async (kind) => {
    let finish = () => {};
    const held = new Promise<void>((resolve) => (finish = resolve));
    const started: string[] = [];
    const slow = async (path: string, to: string) => (started.push(path), await held, { newPath: to.startsWith("/") ? to : `/lib/a/${to}` });
    const { controller, toasts } = setup({ client: { renameEntry: slow, moveEntry: slow } });
    const first = calls[kind](controller);
    await vi.waitFor(() => expect(started).toHaveLength(1));
    expect(await calls.rename(controller)).toBeNull();
    expect(await calls.move(controller)).toBeNull();
    finish();
    expect(await first).not.toBeNull();
    expect(started).toHaveLength(1);
    expect(toasts).toEqual([]);
    // Once done, the path may move again.
    expect(await calls.move(controller)).toBe("/lib/b/n.md");
  });
});

describe("starting a new document in the tree", () => {
  it("opens the folder and asks for its name row; the library folder itself has no row to open", () => {
    const { controller, settings, toasts } = setup();
    controller.startNewFile("/lib/a");
    expect(settings.get().fileTree).toEqual([{ name: "a", path: "/lib/a", type: "folder", children: [], expanded: true }]);
    const tree = settings.get().fileTree;
    controller.startNewFile("/lib");
    expect(settings.get().fileTree).toBe(tree);
    expect(toasts).toEqual(["new file in /lib/a", "new file in /lib"]);
  });
});

describe("the sidebar's tabs", () => {
  const projects = [
    { id: "p-a", name: "Alpha", folderPath: "/lib/Alpha" },
    { id: "p-b", name: "Beta", folderPath: "/lib/Beta" },
  ];

  it("switching the tab with Remember file per tab opens the tab's document, or remembers the current one for it", () => {
    const { controller, settings, documents, activate } = setup();
    settings.update((s) => ({ ...s, projects, activeProjectIds: ["p-a", "p-b"], sidebarRememberFile: true, sidebarLastFiles: { "p-b": "/lib/Beta/b.md" } }));
    activate("/lib/Alpha/a.md");
    controller.selectTab("p-b");
    expect(settings.get().sidebarTabKey).toBe("p-b");
    expect(documents.requestDocumentActivation).toHaveBeenLastCalledWith({ path: "/lib/Beta/b.md", source: "group", disposition: "add-to-open-set" });
    controller.selectTab("p-a");
    expect((settings.get().sidebarLastFiles as Record<string, string>)["p-a"]).toBe("/lib/Alpha/a.md");
    controller.selectTab("gone");
    expect(settings.get().sidebarTabKey).toBe("p-a");
  });

  it("the Project tab keys select a Project with its tab, and unselect it from its own tab", () => {
    const { controller, settings } = setup();
    settings.update((s) => ({ ...s, projects, activeProjectIds: ["p-a"] }));
    controller.toggleProjectAt(1);
    expect(settings.get().activeProjectIds).toEqual(["p-a", "p-b"]);
    expect(controller.currentTab().key).toBe("p-b");
    controller.toggleProjectAt(1);
    expect(settings.get().activeProjectIds).toEqual(["p-a"]);
    controller.toggleProjectAt(5);
    expect(settings.get().activeProjectIds).toEqual(["p-a"]);
  });

  it("a Recent row reached by the arrow keys holds Recent's order until another document is made current", () => {
    const { controller, activate } = setup();
    const stop = controller.start();
    controller.openRow("/lib/r1.md", "recent");
    expect(controller.recentKeyWalk.get()).toBe("/lib/r1.md");
    activate("/lib/r1.md");
    controller.openRow("/lib/r2.md", "recent");
    activate("/lib/r2.md");
    expect(controller.recentKeyWalk.get()).toBe("/lib/r2.md");
    activate("/lib/other.md");
    expect(controller.recentKeyWalk.get()).toBeNull();
    stop();
  });

  it("a row reached by the arrow keys opens as its list opens it; Next and tree rows become the only selection", () => {
    const { controller, documents } = setup();
    controller.selection.update(() => ({ selected: new Set(["/lib/x.md", "/lib/y.md"]), anchor: "/lib/x.md" }));
    controller.openRow("/lib/n.md", "next");
    expect([...controller.selection.get().selected]).toEqual(["/lib/n.md"]);
    expect(documents.requestDocumentActivation).toHaveBeenLastCalledWith({ path: "/lib/n.md", source: "group", disposition: "add-to-open-set" });
    controller.openRow("/lib/t.md", "tree");
    expect(documents.requestDocumentActivation).toHaveBeenLastCalledWith({ path: "/lib/t.md", source: "tree", disposition: "replace-open-set" });
    controller.openRow("/lib/d.md", "today");
    expect(documents.requestDocumentActivation).toHaveBeenLastCalledWith({ path: "/lib/d.md", source: "today", disposition: "add-to-open-set" });
  });
});

describe("reordering the Project tabs", () => {
  it("puts the Projects in the tabs' new order, the others keeping their places; a lone Project or a special tab changes nothing", () => {
    const { controller, settings } = setup();
    const ids = () => (settings.get().projects as { id: string }[]).map((project) => project.id);
    settings.update((s) => ({ ...s, projects: ["a", "b", "c", "d"].map((id) => ({ id, name: id.toUpperCase() })) }));
    controller.reorderProjects(["d", "__no_project__", "b"]);
    expect(ids()).toEqual(["a", "d", "c", "b"]);
    const before = settings.get().projects;
    controller.reorderProjects(["c", "__all__"]);
    expect(settings.get().projects).toBe(before);
  });
});

describe("putting a Folder's documents in order", () => {
  it.each([
    ["before the first shown", ["/w/c.md"], 0, ["/w/c.md", "/w/a.md", "/w/hidden.md", "/w/b.md"]],
    ["past the last shown", ["/w/a.md"], 2, ["/w/hidden.md", "/w/b.md", "/w/c.md", "/w/a.md"]],
    ["before a shown one, hidden ones keeping their places", ["/w/c.md"], 1, ["/w/a.md", "/w/hidden.md", "/w/c.md", "/w/b.md"]],
  ])("%s", (_what, paths, index, expected) => {
    const { controller, settings } = setup();
    settings.update((s) => ({ ...s, fileGroups: [{ id: "g-work", name: "Work", filePaths: ["/w/a.md", "/w/hidden.md", "/w/b.md", "/w/c.md"] }, { id: "g-home", filePaths: ["/h/x.md"] }] }));
    controller.reorderFolder("g-work", paths, index, ["/w/a.md", "/w/b.md", "/w/c.md"].slice(0, 2));
    expect((settings.get().fileGroups as { filePaths: string[] }[]).map((group) => group.filePaths)).toEqual([expected, ["/h/x.md"]]);
  });

  it("leaves the Folder alone for a document it does not list", () => {
    const { controller, settings } = setup();
    const groups = [{ id: "g-work", name: "Work", filePaths: ["/w/a.md"] }];
    settings.update((s) => ({ ...s, fileGroups: groups }));
    controller.reorderFolder("g-work", ["/elsewhere.md"], 0, ["/w/a.md"]);
    expect(settings.get().fileGroups).toBe(groups);
  });
});

describe("putting Folders in order by their headers", () => {
  const ids = (settings: { get(): Record<string, unknown> }) => (settings.get().fileGroups as { id: string }[]).map((group) => group.id);
  it.each([
    ["down past the next shown Folder, the hidden one keeps its place", "g-a", 2, ["g-c", "g-hidden", "g-a", "g-d"]],
    ["to the end of the shown ones", "g-a", 3, ["g-c", "g-hidden", "g-d", "g-a"]],
    ["up to the top", "g-d", 0, ["g-d", "g-hidden", "g-a", "g-c"]],
  ] as const)("%s", (_, id, index, expected) => {
    const { controller, settings, log } = setup();
    settings.update((s) => ({ ...s, fileGroups: ["g-a", "g-hidden", "g-c", "g-d"].map((group) => ({ id: group, filePaths: [] })) }));
    controller.reorderFolders(id, index, ["g-a", "g-c", "g-d"]);
    expect(ids(settings)).toEqual(expected);
    expect(log).toEqual(["undo Folder order g-a,g-hidden,g-c,g-d"]);
  });

  it("writes and records nothing when the header is dropped where it was", () => {
    const { controller, settings, log } = setup();
    const groups = [{ id: "g-a", filePaths: [] }, { id: "g-b", filePaths: [] }];
    settings.update((s) => ({ ...s, fileGroups: groups }));
    controller.reorderFolders("g-a", 1, ["g-a", "g-b"]);
    expect(settings.get().fileGroups).toBe(groups);
    expect(log).toEqual([]);
  });
});
