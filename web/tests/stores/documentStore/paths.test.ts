// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentFlushError, DocumentPathCollisionError, DocumentStore, PAUSED_BEHIND_BARRIER } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { MemoryFiles, rejection } from "./memoryFiles";

let files: MemoryFiles;
let store: DocumentStore;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  let next = 0;
  store = new DocumentStore(files, documentCodec, { idFactory: () => `doc-${++next}` });
});
afterEach(() => vi.useRealTimers());

async function loaded(path: string, text = "text") {
  files.put(path, text);
  return store.load(path);
}

describe("renames", () => {
  it("writes a dirty document to its old path before renaming it, keeping its id", async () => {
    const id = await loaded("/lib/a.md", "old");
    store.updateBody(id, "pending");
    const result = await store.rename(id, "/lib/b.md", "token-1");
    expect(result).toEqual({ id, oldPath: "/lib/a.md", newPath: "/lib/b.md" });
    expect(files.log.slice(-2)).toEqual(["write /lib/a.md", "rename /lib/a.md -> /lib/b.md"]);
    expect(files.text("/lib/b.md")).toBe("pending");
    expect(store.get(id)).toMatchObject({ path: "/lib/b.md", name: "b.md", metadata: { filePath: "/lib/b.md" }, persistence: { kind: "clean" } });
    expect(store.findIdByPath("/lib/a.md")).toBeUndefined();
  });

  it("saves edits made during the rename at the new path once it is done", async () => {
    const id = await loaded("/lib/a.md");
    store.updateBody(id, "first");
    files.holdWrites();
    const renaming = store.rename(id, "/lib/b.md");
    await vi.advanceTimersByTimeAsync(0);
    store.updateBody(id, "second");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(files.writes()).toEqual(["write /lib/a.md"]);
    files.releaseWrites();
    await renaming;
    await vi.advanceTimersByTimeAsync(0);
    expect(files.writes()).toEqual(["write /lib/a.md", "write /lib/b.md"]);
    expect(files.text("/lib/b.md")).toBe("second");
  });

  it("aborts the rename when the pending text cannot be written", async () => {
    const id = await loaded("/lib/a.md", "mine");
    files.put("/lib/a.md", "theirs");
    store.updateBody(id, "mine, edited");
    await expect(store.rename(id, "/lib/b.md")).rejects.toMatchObject({ code: "revision_conflict" });
    expect(files.log.some((entry) => entry.startsWith("rename"))).toBe(false);
    expect(store.getState(id)?.path).toBe("/lib/a.md");
  });

  it.each([
    ["a target held by another document", async () => {
      const a = await loaded("/lib/a.md");
      await loaded("/lib/b.md");
      return store.rename(a, "/lib/b.md");
    }],
    ["two documents mapped to one path", async () => {
      await loaded("/lib/x/a.md");
      await loaded("/lib/y/a.md");
      store.remapPrefixAfterExternalRename("/lib/x", "/lib/y");
    }],
  ])("refuses %s", async (_name, attempt) => {
    await expect(attempt()).rejects.toBeInstanceOf(DocumentPathCollisionError);
    expect(files.log.some((entry) => entry.startsWith("rename"))).toBe(false);
  });

  it("renames a folder with every document under it", async () => {
    const a = await loaded("/lib/p/a.md");
    const b = await loaded("/lib/p/sub/b.md");
    await loaded("/lib/other.md");
    store.updateBody(b, "dirty");
    const renames = await store.renamePrefix("/lib/p", "/lib/q");
    expect(renames).toEqual([
      { id: a, oldPath: "/lib/p/a.md", newPath: "/lib/q/a.md" },
      { id: b, oldPath: "/lib/p/sub/b.md", newPath: "/lib/q/sub/b.md" },
    ]);
    expect(files.log.slice(-2)).toEqual(["write /lib/p/sub/b.md", "rename /lib/p -> /lib/q"]);
    expect(files.text("/lib/q/sub/b.md")).toBe("dirty");
  });
});

describe("external path barriers", () => {
  it("pauses saving, reports paused documents on flushAll and saves at once on release", async () => {
    const id = await loaded("/lib/p/a.md");
    const token = store.beginExternalPathBarrier("/lib/p");
    expect(token).toEqual({ prefix: "/lib/p", documentIds: [id] });
    expect(Object.isFrozen(token)).toBe(true);
    store.updateBody(id, "typed during the move");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(files.writes()).toEqual([]);

    const error = await rejection<DocumentFlushError>(store.flushAll());
    expect(error.message).toBe("One or more documents failed to save: /lib/p/a.md");
    expect(error.failures[0]).toMatchObject({ contents: "typed during the move", error: { code: "io_error", operation: "flush", message: PAUSED_BEHIND_BARRIER } });
    expect(files.writes()).toEqual([]);

    store.releaseExternalPathBarrier(token);
    store.releaseExternalPathBarrier(token);
    await store.retryFailures();
    expect(files.text("/lib/p/a.md")).toBe("typed during the move");
  });

  it("saves a document that a flush found paused as soon as the move ends, without a retry", async () => {
    const id = await loaded("/lib/p/a.md");
    const token = store.beginExternalPathBarrier("/lib/p");
    const receipt = store.updateBody(id, "typed during the move");
    await rejection(store.flushAll());
    await rejection(receipt.persisted);
    expect(store.getState(id)?.persistence.kind).toBe("error");

    store.releaseExternalPathBarrier(token);
    await vi.advanceTimersByTimeAsync(0);
    expect(files.text("/lib/p/a.md")).toBe("typed during the move");
    expect(store.getState(id)?.persistence).toEqual({ kind: "clean" });
    expect(store.getFailures()).toEqual([]);
  });

  it("leaves a real save failure to the user when the move ends", async () => {
    const id = await loaded("/lib/p/a.md");
    files.failures.set("write /lib/p/a.md", new Error("disk full"));
    store.updateBody(id, "typed");
    await rejection(store.flush(id));
    const token = store.beginExternalPathBarrier("/lib/p");
    store.releaseExternalPathBarrier(token);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(files.writes()).toEqual(["write /lib/p/a.md"]);
    expect(store.getState(id)?.persistence.kind).toBe("error");
  });

  it("writes captured text, follows the move and refuses a second remap elsewhere", async () => {
    const id = await loaded("/lib/p/a.md");
    store.updateBody(id, "captured");
    const token = store.beginExternalPathBarrier("/lib/p");
    await store.flushExternalPathBarrier(token);
    expect(files.text("/lib/p/a.md")).toBe("captured");
    await files.rename("/lib/p", "/lib/q");
    store.remapExternalPathBarrier(token, "/lib/q");
    store.remapExternalPathBarrier(token, "/lib/q");
    expect(() => store.remapExternalPathBarrier(token, "/lib/r")).toThrow("Path barrier was already remapped to /lib/q");
    store.releaseExternalPathBarrier(token);
    store.updateBody(id, "after the move");
    await vi.advanceTimersByTimeAsync(800);
    expect(files.text("/lib/q/a.md")).toBe("after the move");
  });

  it("checks, keeps or reloads a changed file only for documents it owns", async () => {
    const id = await loaded("/lib/p/a.md", "mine");
    const outside = await loaded("/lib/o.md");
    const token = store.beginExternalPathBarrier("/lib/p");
    expect(await store.hasExternalChangeWithinBarrier(token, id)).toBe(false);
    files.put("/lib/p/a.md", "theirs");
    expect(await store.hasExternalChangeWithinBarrier(token, id)).toBe(true);
    await expect(store.keepLocalWithinBarrier(token, outside)).rejects.toThrow(`Document is not owned by this path barrier: ${outside}`);

    await store.keepLocalWithinBarrier(token, id);
    expect(files.text("/lib/p/a.md")).toBe("mine");
    files.put("/lib/p/a.md", "theirs again");
    await store.reloadExternalWithinBarrier(token, id);
    expect(store.getBodyByPath("/lib/p/a.md")).toBe("theirs again");
    store.releaseExternalPathBarrier(token);
  });

  it("discards unsaved changes of deleted files", async () => {
    const id = await loaded("/lib/p/a.md");
    const receipt = store.updateBody(id, "lost with the file");
    store.discardPrefix("/lib/p");
    await expect(receipt.persisted).rejects.toThrow("Unsaved changes were discarded");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(files.writes()).toEqual([]);
    expect(store.getState(id)?.persistence.kind).toBe("clean");
  });
});

describe("clean-cache eviction", () => {
  it("drops the least recently used clean documents and never dirty, retained or social ones", async () => {
    const ids: Record<string, string> = {};
    for (const name of ["old", "dirty", "retained", "social", "kept", "recent"]) {
      const header = name === "social" ? "---\nsocial:\n  status: draft\n  targets: []\n---\n" : "";
      ids[name] = await loaded(`/lib/${name}.md`, `${header}${name}`);
    }
    store.updateBody(ids.dirty, "unsaved");
    const release = store.retain(ids.retained);
    store.get(ids.recent);
    expect(store.getState(ids.social)?.metadata.social).toBeDefined();

    const evicted = store.pruneCleanCache(["/lib/kept.md"], 1);
    expect(evicted).toEqual([{ id: ids.old, path: "/lib/old.md", diskRevision: expect.any(String) }]);
    expect(store.list().map((document) => document.name).sort()).toEqual(["dirty.md", "kept.md", "recent.md", "retained.md", "social.md"]);

    release();
    release();
    expect(store.pruneCleanCache([], 0).map((document) => document.path)).toEqual(["/lib/retained.md", "/lib/kept.md", "/lib/recent.md"]);
  });

  it("evicts by size: two bytes per character", async () => {
    await loaded("/lib/a.md", "x".repeat(10));
    await loaded("/lib/b.md", "y".repeat(10));
    expect(store.pruneCleanCache([], 64, 20).map((document) => document.path)).toEqual(["/lib/a.md"]);
  });

  it("restores a remembered revision only before any change", async () => {
    const id = await loaded("/lib/a.md");
    store.restoreEvictedMutationRevision(id, "r-old");
    expect(store.getState(id)?.diskRevision).toBe("r-old");
    store.updateBody(id, "changed");
    expect(() => store.restoreEvictedMutationRevision(id, "r-old")).toThrow("Cannot restore an evicted revision after document mutations: /lib/a.md");
  });
});
