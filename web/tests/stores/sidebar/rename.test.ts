// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { renamedFileName, renameFieldValue } from "../../../src/model/libraryTree";
import { createStateCell, INITIAL_DOCUMENT_SET, type DocumentSet } from "../../../src/stores/activation";
import { AppHistory, type HistoryEntry } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import { RENAME_FAILED, SidebarController, type SidebarClient } from "../../../src/stores/sidebar";

describe("the name a rename gives", () => {
  it.each([
    ["Plan.md", "Plan", null],
    ["Plan.md", "  ", null],
    ["Plan.md", "Budget", "Budget.md"],
    ["Plan.md", " Budget ", "Budget.md"],
    ["Plan.md", "Budget.markdown", "Budget.markdown"],
    ["Ideas.markdown", "Later", "Later.markdown"],
    ["Secret.mdlock", "Vault", "Vault.mdlock"],
    ["Plan.md", "Plan.md", null],
    // A rename never changes what a file is: a locked file stays locked, a plain one stays readable.
    ["Secret.mdlock", "Vault.md", "Vault.md.mdlock"],
    ["Secret.mdlock", "Vault.markdown", "Vault.markdown.mdlock"],
    ["Plan.md", "Plan.mdlock", "Plan.mdlock.md"],
    ["Ideas.markdown", "Later.MD", "Later.MD"],
  ])("%s renamed with %j gives %j", (name, value, result) => {
    expect(renamedFileName(name, value)).toBe(result);
  });

  it("the field starts with the name without its extension", () => {
    expect(renameFieldValue("Plan.md")).toBe("Plan");
    expect(renameFieldValue("notes.v2.markdown")).toBe("notes.v2");
  });
});

function setup(renameEntry: SidebarClient["renameEntry"], history?: AppHistory) {
  const settings = createStateCell<Record<string, unknown>>({
    fileTree: [{ name: "Plan.md", path: "/l/Plan.md", type: "file" }],
    recentFiles: ["/l/Plan.md"],
    pinnedFiles: ["/l/Plan.md"],
    nextFiles: [],
  });
  const state = createStateCell({
    ...INITIAL_DOCUMENT_SET,
    openFiles: [{ path: "/l/Plan.md", name: "Plan.md", content: "", modified: false }],
    activeFile: "/l/Plan.md",
  });
  const log: string[] = [];
  const toasts: string[] = [];
  const recorded: [string, string][] = [];
  const controller = new SidebarController({
    settings,
    updateSettings: (patch) => settings.update((s) => ({ ...s, ...patch })),
    documents: { state, remapPendingPaths: vi.fn(), beginPathBarrier: () => true, endPathBarrier: () => undefined } as unknown as DocumentSet,
    store: {
      beginExternalPathBarrier: (path: string) => (log.push(`begin ${path}`), {}),
      flushExternalPathBarrier: async () => void log.push("flush"),
      remapExternalPathBarrier: (_token: unknown, to: string) => void log.push(`remap ${to}`),
      releaseExternalPathBarrier: () => void log.push("release"),
    } as never,
    client: { renameEntry } as unknown as SidebarClient,
    isReady: () => true,
    whenReady: async () => undefined,
    showErrorToast: (text) => toasts.push(text),
    showEditor: () => undefined,
    openNewFileRow: () => undefined,
    dropInPlanner: () => undefined,
    relistInFolder: () => undefined,
    recordNextChange: () => undefined,
    recordTreeChange: () => undefined,
    recordFolderOrder: () => undefined,
    recordRename: (fromPath, toPath) => {
      recorded.push([fromPath, toPath]);
      history?.record({ type: "fileRename", undoId: `rename-${recorded.length}`, fromPath, toPath });
    },
    recording: (work) => (history ? history.recording(work) : work()),
    noteOwnMove: (from, to) => void log.push(`own ${from} -> ${to}`),
    saveChatDrafts: async () => void log.push("chat drafts"),
    saveNow: () => undefined,
    forgetGone: async () => undefined,
    hasResourceFolder: async () => false,
    renameWithResources: async () => false,
  });
  return { controller, settings, state, log, toasts, recorded };
}

describe("renaming a document in place", () => {
  it("renames through the core behind the store's barrier, marked as the app's own move first; the open document and the saved lists follow, and Undo can take it back", async () => {
    const renameEntry = vi.fn(async (_path: string, name: string) => ({ newPath: `/l/${name}` }));
    const { controller, settings, state, log, recorded } = setup(renameEntry);
    controller.startRename("/l/Plan.md");
    expect(await controller.commitRename("Budget")).toBe(true);
    expect(renameEntry).toHaveBeenCalledWith("/l/Plan.md", "Budget.md");
    expect(log).toEqual(["chat drafts", "begin /l/Plan.md", "flush", "own /l/Plan.md -> /l/Budget.md", "remap /l/Budget.md", "release"]);
    expect(state.get().activeFile).toBe("/l/Budget.md");
    expect(settings.get()).toMatchObject({ recentFiles: ["/l/Budget.md"], pinnedFiles: ["/l/Budget.md"], fileTree: [{ name: "Budget.md", path: "/l/Budget.md" }] });
    expect(controller.renaming.get()).toBeNull();
    expect(recorded).toEqual([["/l/Plan.md", "/l/Budget.md"]]);
  });

  it("Ctrl+Z pressed while the rename is on its way undoes the rename, not the change before it", async () => {
    let finishRename!: () => void;
    const renameEntry = vi.fn((_path: string, name: string) => new Promise<{ newPath: string }>((resolve) => (finishRename = () => resolve({ newPath: `/l/${name}` }))));
    const history = new AppHistory(new NoticeCenter<HistoryEntry>());
    const undone: string[] = [];
    history.handle("boardMove", () => (undone.push("board move"), true));
    history.handle("fileRename", (entry) => (undone.push(`rename to ${entry.toPath}`), true));
    history.record({ type: "boardMove", undoId: "board-move-1", previousBoards: [] });
    const { controller } = setup(renameEntry, history);
    controller.startRename("/l/Plan.md");
    const renaming = controller.commitRename("Budget");
    await vi.waitFor(() => expect(renameEntry).toHaveBeenCalled());
    const pressed = history.undoLatestEntry();
    await Promise.resolve();
    expect(undone).toEqual([]);
    finishRename();
    expect(await renaming).toBe(true);
    expect(await pressed).toBe(true);
    expect(undone).toEqual(["rename to /l/Budget.md"]);
  });

  it.each([
    ["an unchanged name", "Plan"],
    ["a blank name", " "],
  ])("%s closes the field without renaming", async (_what, value) => {
    const renameEntry = vi.fn();
    const { controller, recorded } = setup(renameEntry);
    controller.startRename("/l/Plan.md");
    expect(await controller.commitRename(value)).toBe(true);
    expect(renameEntry).not.toHaveBeenCalled();
    expect(recorded).toEqual([]);
    expect(controller.renaming.get()).toBeNull();
  });

  it.each([
    ["a name the core refuses", "Budget", RENAME_FAILED],
    ["a name with a slash", "a/b", 'Names can\'t contain "/".'],
  ])("%s keeps the field open and says why; nothing follows", async (_what, value, toast) => {
    const { controller, state, toasts, recorded } = setup(vi.fn(async () => Promise.reject(new Error("already_exists"))));
    controller.startRename("/l/Plan.md");
    expect(await controller.commitRename(value)).toBe(false);
    expect(toasts).toEqual([toast]);
    expect(recorded).toEqual([]);
    expect(controller.renaming.get()).toBe("/l/Plan.md");
    expect(state.get().activeFile).toBe("/l/Plan.md");
  });
});
