// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { holdPath, LockedDocuments, lockRefusal, type LockedDocumentsDeps } from "../../src/app/lockedDocuments";
import { DocumentStore, OpenDocumentCoordinator } from "../../src/stores/documentStore";
import { DocumentSet, mutateDocumentForMcp } from "../../src/stores/activation";
import { documentCodec } from "../../src/model/documents";
import { MemoryFiles } from "../stores/documentStore/memoryFiles";

function world(overrides: Partial<LockedDocumentsDeps> = {}) {
  const log: string[] = [];
  const deps: LockedDocumentsDeps = {
    currentPath: () => "/lib/Plan.md",
    saveCurrent: async () => void log.push("save"),
    hold: async (path) => (log.push(`hold ${path}`), () => void log.push(`release ${path}`)),
    readRevision: async (path) => (log.push(`revision ${path}`), "r1"),
    readText: async () => "# Plan\n",
    lockFile: async (path, revision, destination) => (log.push(`lock ${path} ${revision} ${destination}`), { path: destination }),
    removeLock: async (path, revision, destination) => (log.push(`remove ${path} ${revision} ${destination}`), { path: destination }),
    hasResourceFolder: async () => false,
    noteOwnMove: (from, to) => void log.push(`own move ${from} ${to}`),
    remap: (from, to) => void log.push(`remap ${from} ${to}`),
    forget: (path) => void log.push(`forget ${path}`),
    activate: async (path) => void log.push(`activate ${path}`),
    reloadData: async (path) => void log.push(`reload data ${path}`),
    lockNow: async () => void log.push("lock now"),
    refreshStatus: async () => undefined,
    lockedFilesLocked: () => false,
    showErrorToast: (text) => void log.push(`toast ${text}`),
    log: (message) => void log.push(`log ${message}`),
    dropOtherKeys: (path) => void log.push(`drop other keys ${path}`),
    saveAgain: async (path) => void log.push(`save again ${path}`),
    revert: async (path) => void log.push(`revert ${path}`),
    ...overrides,
  };
  return { locked: new LockedDocuments(deps), log };
}

describe("locking from the menus", () => {
  it.each([
    ["/lib/Conversations/chat.md", "Chat transcripts can't be locked."],
    ["/lib/Designs/logo.md", "Designs can't be locked."],
    ["/lib/Tracker.md", "Tracker.md can't be locked."],
    ["/lib/Plan.md", undefined],
  ])("%s: %s", (path, refusal) => expect(lockRefusal(path)).toBe(refusal));

  it.each([
    ["cloud:\n  id: 0b7e2a8e-5b4c-4c59-9c1a-1f0f6a3c2d10\n  workspace: 1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f\n", "“Plan.md” is linked to Velmar Cloud. Unlink it first."],
    ["social:\n  status: draft\n  targets: []\n", "“Plan.md” is a Socials post and can't be locked."],
    ["conversations:\n  - id: 6f1d7c2a-9e3b-4a8d-b5c4-2e7f0a1b3c4d\n    path: Conversations/6f1d7c2a-9e3b-4a8d-b5c4-2e7f0a1b3c4d.md\n", "“Plan.md” has AI chats and can't be locked."],
  ])("refuses, from its text, a document that %s", async (header, refusal) => {
    const { locked, log } = world({ readText: async () => `---\n${header}---\n# Plan\n` });
    await locked.requestLock("/lib/Plan.md");
    expect(log).toEqual([`toast ${refusal}`]);
    expect(locked.dialog.get()).toBeNull();
  });

  it("saves the open document, converts it under its revision as the frame's own move, renames it everywhere at once and opens the locked file", async () => {
    const { locked, log } = world();
    expect(await locked.lock("/lib/Plan.md")).toBe(true);
    expect(log).toEqual([
      "save", "hold /lib/Plan.md", "revision /lib/Plan.md", "own move /lib/Plan.md /lib/Plan.mdlock", "lock /lib/Plan.md r1 /lib/Plan.mdlock",
      "remap /lib/Plan.md /lib/Plan.mdlock", "forget /lib/Plan.md", "forget /lib/Plan.mdlock", "release /lib/Plan.md", "activate /lib/Plan.mdlock", "lock now",
    ]);
  });

  it("reports a refused conversion and keeps the dialog", async () => {
    const { locked, log } = world({ lockFile: async () => Promise.reject({ code: "revision_conflict", message: "The file changed" }) });
    locked.dialog.update(() => ({ path: "/lib/Plan.md", hasResourceFolder: false }));
    expect(await locked.lock("/lib/Plan.md")).toBe(false);
    expect(log.at(-1)).toBe("toast Couldn't lock file. The file changed");
    expect(locked.dialog.get()).not.toBeNull();
  });

  it("removes a lock only while unlocked", async () => {
    const refused = world({ lockedFilesLocked: () => true });
    await refused.locked.removeLock("/lib/Plan.mdlock");
    expect(refused.log).toEqual(["toast Unlock your locked files first."]);
    const { locked, log } = world({ currentPath: () => null });
    await locked.removeLock("/lib/Plan.mdlock");
    expect(log).toEqual([
      "hold /lib/Plan.mdlock", "revision /lib/Plan.mdlock", "own move /lib/Plan.mdlock /lib/Plan.md", "remove /lib/Plan.mdlock r1 /lib/Plan.md",
      "remap /lib/Plan.mdlock /lib/Plan.md", "forget /lib/Plan.mdlock", "forget /lib/Plan.md", "release /lib/Plan.mdlock", "reload data /lib/Plan.md",
    ]);
  });

  it.each([
    [false, ["reload data /lib/Notes.mdlock", "lock now"]],
    [true, ["lock now"]],
  ])("reads a document that was not open again under its locked name unless locked files are locked (%s)", async (lockedFilesLocked, after) => {
    const { locked, log } = world({ currentPath: () => "/lib/Other.md", lockedFilesLocked: () => lockedFilesLocked });
    expect(await locked.lock("/lib/Notes.md")).toBe(true);
    expect(log.slice(log.indexOf("release /lib/Notes.md") + 1)).toEqual(after);
  });

  it("logs a failed lock after the conversion instead of reporting the conversion as failed", async () => {
    const { locked, log } = world({ lockNow: () => Promise.reject(new Error("keyring gone")) });
    locked.dialog.update(() => ({ path: "/lib/Plan.md", hasResourceFolder: false }));
    expect(await locked.lock("/lib/Plan.md")).toBe(true);
    expect(log.at(-1)).toBe("log Lock file: follow-up failed");
    expect(log.some((line) => line.startsWith("toast"))).toBe(false);
    expect(locked.dialog.get()).toBeNull();
  });
});

/** A world's `forget`: the document at the path leaves the store. */
const unloadFrom = (store: DocumentStore) => (path: string) => {
  const found = store.findIdByPath(path);
  if (found !== undefined) store.unload(found);
};

describe("a locked file that also opens with other keys", () => {
  it.each([
    [true, ["drop other keys /lib/Shared.mdlock", "save again /lib/Shared.mdlock"]],
    [false, ["revert /lib/Shared.mdlock"]],
  ])("keep editing %s: the edits are saved for this computer only, or undone", async (keep, expected) => {
    const { locked, log } = world();
    locked.askAboutOtherKeys("/lib/Shared.mdlock");
    expect(locked.otherKeys.get()).toBe("/lib/Shared.mdlock");
    await locked.answerOtherKeys(keep);
    expect(log).toEqual(expected);
    expect(locked.otherKeys.get()).toBeNull();
    // A second answer to the same question does nothing.
    await locked.answerOtherKeys(!keep);
    expect(log).toEqual(expected);
  });

  it("says why an answer could not be carried out", async () => {
    const { locked, log } = world({ revert: async () => Promise.reject({ code: "locked", message: "Locked files are locked. Enter your PIN to unlock them." }) });
    locked.askAboutOtherKeys("/lib/Shared.mdlock");
    await locked.answerOtherKeys(false);
    expect(log).toEqual(["toast Locked files are locked. Enter your PIN to unlock them."]);
  });
});

describe("the document's writes while its file converts", () => {
  it("an autosave falling due during the conversion is held, never written under the old name, and the document is dropped", async () => {
    vi.useFakeTimers();
    try {
      const files = new MemoryFiles();
      const store = new DocumentStore(files, documentCodec, { idFactory: () => "doc" });
      files.put("/lib/Plan.md", "# Plan\n");
      const id = await store.load("/lib/Plan.md");
      store.updateBody(id, "# Plan\ntyped before");
      const { locked, log } = world({
        currentPath: () => null,
        hold: (path) => holdPath(store, async () => undefined, path),
        readRevision: async (path) => (await files.read(path)).revision,
        lockFile: async (path, revision, destination) => {
          // Typed on while the core converts; the autosave falls due meanwhile.
          store.updateBody(id, "# Plan\ntyped before\nand during");
          await vi.advanceTimersByTimeAsync(5_000);
          if (files.files.get(path)?.revision !== revision) throw new Error("the file changed under the conversion");
          files.files.delete(path);
          files.put(destination, "sealed");
          return { path: destination };
        },
        forget: unloadFrom(store),
      });
      expect(await locked.lock("/lib/Plan.md")).toBe(true);
      await vi.advanceTimersByTimeAsync(5_000);
      // The edit made before was written first; nothing after it reached the disk in plain text.
      expect(files.writes()).toEqual(["write /lib/Plan.md"]);
      expect([...files.files.keys()]).toEqual(["/lib/Plan.mdlock"]);
      expect(store.findIdByPath("/lib/Plan.md")).toBeUndefined();
      expect(log.filter((entry) => entry.startsWith("toast"))).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("an automation edit while the file converts is refused as busy, not saved under either name", async () => {
    const files = new MemoryFiles();
    const store = new DocumentStore(files, documentCodec);
    const documents = new DocumentSet({
      store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined, handleExternalDocumentChange: () => undefined,
    });
    files.put("/lib/Plan.md", "# Plan\n");
    let outcome: unknown = "waiting";
    const { locked } = world({
      currentPath: () => null,
      hold: (path) => holdPath(store, async () => undefined, path, documents),
      readRevision: async (path) => (await files.read(path)).revision,
      lockFile: async (path, _revision, destination) => {
        void mutateDocumentForMcp(documents, path, undefined, () => ({ body: "by a tool" })).then(() => (outcome = "changed"), (error: unknown) => (outcome = error));
        await vi.waitFor(() => expect(outcome).not.toBe("waiting"), { timeout: 5_000 });
        files.files.delete(path);
        files.put(destination, "sealed");
        return { path: destination };
      },
      forget: unloadFrom(store),
    });
    expect(await locked.lock("/lib/Plan.md")).toBe(true);
    expect(outcome).toMatchObject({ code: "document_busy" });
    expect(files.writes()).toEqual([]);
    expect(documents.beginPathBarrier("/lib/Plan.md")).toBe(true);
  });
});
