// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { createStateCell, DocumentSet, INITIAL_DOCUMENT_SET, mutateDocumentForMcp } from "../../../src/stores/activation";
import { moveDocumentToFolder, relocateDocument, remappedSidebarKeys, type MoveBarrierStore } from "../../../src/stores/sidebar/moveDocument";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { MemoryFiles } from "../documentStore/memoryFiles";

function fakeStore(log: string[]): MoveBarrierStore {
  const token = Object.freeze({ prefix: "", documentIds: Object.freeze([]) });
  return {
    beginExternalPathBarrier: (prefix: string) => (log.push(`begin ${prefix}`), token),
    flushExternalPathBarrier: async () => void log.push("flush"),
    remapExternalPathBarrier: (_token: unknown, to: string) => void log.push(`remap ${to}`),
    releaseExternalPathBarrier: () => void log.push("release"),
  } as unknown as MoveBarrierStore;
}

function setup(moveEntry: (from: string, to: string) => Promise<{ newPath: string }>) {
  const log: string[] = [];
  const state = createStateCell({
    ...INITIAL_DOCUMENT_SET,
    openFiles: [{ path: "/l/a.md", name: "a.md", content: "", modified: false }],
    activeFile: "/l/a.md",
    selectedPaths: new Set(["/l/a.md"]),
  });
  const documents = {
    state, remapPendingPaths: vi.fn(), beginPathBarrier: (path: string) => (log.push(`hold ${path}`), true), endPathBarrier: (path: string) => void log.push(`end ${path}`),
  } as unknown as DocumentSet;
  const settings: Record<string, unknown> = {
    fileTree: [{ name: "l", path: "/l", type: "folder", expanded: true, children: [{ name: "a.md", path: "/l/a.md", type: "file" }, { name: "in", path: "/l/in", type: "folder", children: [] }] }],
    recentFiles: ["/l/a.md", "/l/ab.md"],
    pinnedFiles: ["/l/a.md"],
    nextFiles: [],
    favoritesByScope: { __all__: ["/l/a.md"] },
  };
  const patches: Record<string, unknown>[] = [];
  const deps = { documents, store: fakeStore(log), moveEntry, settings: () => settings, updateSettings: (patch: Record<string, unknown>) => void patches.push(patch),
    noteOwnMove: (from: string, to: string) => void log.push(`own ${from} -> ${to}`),
    hasResourceFolder: async () => false,
  };
  return { deps, log, state, patches, documents };
}

describe("moving a document into a folder", () => {
  it("writes pending edits first, marks the move as its own before making it, and makes the open document and the sidebar's lists follow", async () => {
    const { deps, log, state, patches, documents } = setup(async (_from, to) => (log.push("move"), { newPath: to }));
    expect(await moveDocumentToFolder(deps, "/l/a.md", "/l/in")).toBe("/l/in/a.md");
    expect(log).toEqual(["begin /l/a.md", "hold /l/a.md", "flush", "own /l/a.md -> /l/in/a.md", "move", "remap /l/in/a.md", "release", "end /l/a.md"]);
    expect(documents.remapPendingPaths).toHaveBeenCalledWith("/l/a.md", "/l/in/a.md");
    expect(state.get()).toMatchObject({ activeFile: "/l/in/a.md", openFiles: [{ path: "/l/in/a.md", name: "a.md" }] });
    expect(patches[0]).toMatchObject({
      recentFiles: ["/l/in/a.md", "/l/ab.md"],
      pinnedFiles: ["/l/in/a.md"],
      favoritesByScope: { __all__: ["/l/in/a.md"] },
    });
  });

  it("does nothing for the folder it is already in, and a failed move leaves every path alone", async () => {
    const { deps, log, state, patches } = setup(async () => Promise.reject(new Error("already_exists")));
    expect(await moveDocumentToFolder(deps, "/l/a.md", "/l")).toBeNull();
    expect(log).toEqual([]);
    await expect(moveDocumentToFolder(deps, "/l/a.md", "/l/in")).rejects.toThrow("already_exists");
    expect(log).toEqual(["begin /l/a.md", "hold /l/a.md", "flush", "own /l/a.md -> /l/in/a.md", "release", "end /l/a.md"]);
    expect(state.get().activeFile).toBe("/l/a.md");
    expect(patches).toEqual([]);
  });

  it("puts the moved row into its new folder in the saved tree", () => {
    const keys = remappedSidebarKeys(setup(async (_f, to) => ({ newPath: to })).deps.settings(), "/l/a.md", "/l/in/a.md");
    expect(keys.fileTree).toMatchObject([{ path: "/l", children: [{ path: "/l/in", expanded: true, children: [{ path: "/l/in/a.md" }] }] }]);
  });

  it("opens the new folder when a read of the folders put the row there before the move's answer", () => {
    const read = { fileTree: [{ name: "l", path: "/l", type: "folder", expanded: true, children: [{ name: "in", path: "/l/in", type: "folder", expanded: false, children: [{ name: "a.md", path: "/l/in/a.md", type: "file" }] }] }] };
    expect(remappedSidebarKeys(read, "/l/a.md", "/l/in/a.md").fileTree).toMatchObject([{ path: "/l", children: [{ path: "/l/in", expanded: true, children: [{ path: "/l/in/a.md" }] }] }]);
    expect(remappedSidebarKeys({ fileTree: [] }, "/l/a.md", "/l/in/a.md")).not.toHaveProperty("fileTree");
  });
});

describe("a document while it moves", () => {
  it("refuses automation edits until the move is done, then takes them at the new path", async () => {
    const files = new MemoryFiles();
    files.put("/l/a.md", "before");
    const store = new DocumentStore(files, documentCodec);
    const documents = new DocumentSet({
      store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined, handleExternalDocumentChange: () => undefined,
    });
    await documents.requestDocumentActivation({ path: "/l/a.md", source: "group" });
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    let started = false;
    const deps = { documents, store, settings: () => ({}), updateSettings: () => undefined, noteOwnMove: () => undefined, hasResourceFolder: async () => false };
    const moving = relocateDocument(deps, "/l/a.md", "/l/in/a.md", async () => {
      started = true;
      await held;
      await files.rename("/l/a.md", "/l/in/a.md");
      return { newPath: "/l/in/a.md" };
    });
    await vi.waitFor(() => expect(started).toBe(true), { timeout: 5_000 });
    // An answer at once, not a save that waits for the move to end.
    let outcome: unknown = "waiting";
    void mutateDocumentForMcp(documents, "/l/a.md", undefined, () => ({ body: "by a tool" })).then(() => (outcome = "changed"), (error: unknown) => (outcome = error));
    try {
      await vi.waitFor(() => expect(outcome).not.toBe("waiting"), { timeout: 5_000 });
    } finally {
      release();
    }
    expect(outcome).toMatchObject({ code: "document_busy", message: "Resolve the document's pending move or save conflict in Velmar first." });
    expect(await moving).toBe("/l/in/a.md");
    expect(files.text("/l/in/a.md")).toBe("before");
    expect(await mutateDocumentForMcp(documents, "/l/in/a.md", undefined, () => ({ body: "by a tool" }))).toMatchObject({ path: "/l/in/a.md", body: "by a tool" });
  });
});
