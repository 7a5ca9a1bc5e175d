// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentFlushError, DocumentPathCollisionError, DocumentStore } from "../../../src/stores/documentStore";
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

const HEADER = "---\ntitle:   Plan   # kept as typed\nnotes: []\n---\n";

describe("autosave", () => {
  it("writes two edits made within 800 ms once, under the revision it read", async () => {
    const revision = files.put("/lib/a.md", `${HEADER}Hello`);
    const id = await store.load("/lib/a.md");
    store.updateBody(id, "Hello w");
    await vi.advanceTimersByTimeAsync(500);
    const receipt = store.updateBody(id, "Hello world");
    await vi.advanceTimersByTimeAsync(799);
    expect(files.writes()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await receipt.persisted;
    expect(files.writes()).toEqual(["write /lib/a.md"]);
    expect(files.text("/lib/a.md")).toBe(`${HEADER}Hello world`);
    expect(store.get(id)).toMatchObject({ localVersion: 2, persistedVersion: 2, persistence: { kind: "clean" } });
    expect(store.get(id)?.diskRevision).not.toBe(revision);
  });

  it("writes changes made during a write in a second round", async () => {
    files.put("/lib/a.md", "one");
    const id = await store.load("/lib/a.md");
    store.updateBody(id, "two");
    files.holdWrites();
    await vi.advanceTimersByTimeAsync(800);
    expect(store.getState(id)?.persistence).toEqual({ kind: "saving", localVersion: 1 });
    store.updateBody(id, "three");
    files.releaseWrites();
    await store.flush(id);
    expect(files.writes()).toHaveLength(2);
    expect(files.text("/lib/a.md")).toBe("three");
    expect(store.getState(id)?.persistence.kind).toBe("clean");
  });

  it("does not write a document whose metadata change is no change", async () => {
    files.put("/lib/a.md", HEADER + "x");
    const id = await store.load("/lib/a.md");
    const receipt = store.updateMetadata(id, (metadata) => ({ ...metadata }));
    expect(store.updateMetadataIfChanged(id, store.get(id)!.metadata)).toBeUndefined();
    await vi.advanceTimersByTimeAsync(2_000);
    await receipt.persisted;
    expect(files.writes()).toEqual([]);
    expect(store.get(id)?.metadata.filePath).toBe("/lib/a.md");
  });
});

describe("what a save is told the file holds", () => {
  const saved = async (id: string, body: string) => {
    const receipt = store.updateBody(id, body);
    await vi.advanceTimersByTimeAsync(800);
    await receipt.persisted;
  };

  it("is the text read or last written at the revision saved over, and nothing once that is unknown", async () => {
    files.put("/lib/a.md", `${HEADER}one`);
    const id = await store.load("/lib/a.md");
    await saved(id, "two");
    await saved(id, "three");
    files.put("/lib/a.md", "theirs");
    await store.reloadExternal(id);
    await saved(id, "four");
    expect(files.bases).toEqual([`${HEADER}one`, `${HEADER}two`, "theirs"]);
    files.put("/lib/a.md", "theirs again");
    const conflict = store.updateBody(id, "five");
    await vi.advanceTimersByTimeAsync(800);
    await expect(conflict.persisted).rejects.toMatchObject({ code: "revision_conflict" });
    await store.keepLocalAfterConflict(id);
    expect(files.bases.slice(3)).toEqual(["four", undefined]);
    expect(files.text("/lib/a.md")).toBe("five");
  });
});

describe("a file changed by another program", () => {
  async function conflicted() {
    files.put("/lib/a.md", "mine");
    const id = await store.load("/lib/a.md");
    files.put("/lib/a.md", "theirs");
    const receipt = store.updateBody(id, "mine, edited");
    await vi.advanceTimersByTimeAsync(800);
    return { id, receipt };
  }

  it("reports a conflict and leaves the file alone, also on later flushes", async () => {
    const { id, receipt } = await conflicted();
    await expect(receipt.persisted).rejects.toMatchObject({ code: "revision_conflict" });
    expect(files.text("/lib/a.md")).toBe("theirs");
    expect(store.getState(id)?.persistence).toMatchObject({ kind: "conflict", error: { code: "revision_conflict" } });
    await expect(store.flushAll()).rejects.toBeInstanceOf(DocumentFlushError);
    expect(files.writes()).toHaveLength(1);
    expect(store.getFailures()).toMatchObject([{ documentId: id, path: "/lib/a.md", localVersion: 1, contents: "mine, edited" }]);
  });

  it("keeping the local version writes it over the changed file", async () => {
    const { id } = await conflicted();
    await store.keepLocalAfterConflict(id);
    expect(files.text("/lib/a.md")).toBe("mine, edited");
    expect(store.getFailures()).toEqual([]);
    expect(store.getState(id)?.persistence.kind).toBe("clean");
  });

  it("reloading takes the other program's text and drops the failure", async () => {
    const { id } = await conflicted();
    await store.reloadExternal(id);
    expect(store.get(id)).toMatchObject({ body: "theirs", persistence: { kind: "clean" }, localVersion: 2, persistedVersion: 2 });
    expect(store.getFailures()).toEqual([]);
    await expect(store.keepLocalAfterConflict(id)).rejects.toThrow("Document is not in conflict: /lib/a.md");
  });

  it("a reload never replaces an edit made while the file was being read", async () => {
    const { id } = await conflicted();
    const reloading = store.reloadExternal(id);
    store.updateBody(id, "typed during the read");
    await reloading;
    expect(store.getState(id)?.body).toBe("typed during the read");
  });

  it("retry writes again and fails again while the file still differs", async () => {
    const { id } = await conflicted();
    await expect(store.retryFailures()).rejects.toThrow("One or more documents failed to save: /lib/a.md");
    expect(files.text("/lib/a.md")).toBe("theirs");
    expect(store.getState(id)?.persistence.kind).toBe("conflict");
  });
});

describe("failures", () => {
  it("keeps the failed text and lists every failed path in the flush error", async () => {
    files.put("/lib/b.md", "b");
    files.put("/lib/a.md", "a");
    const b = await store.load("/lib/b.md");
    const a = await store.load("/lib/a.md");
    files.failures.set("write /lib/a.md", Object.assign(new Error("disk full"), { code: "io_error" }));
    files.failures.set("write /lib/b.md", Object.assign(new Error("disk full"), { code: "io_error" }));
    store.updateBody(a, "a2");
    store.updateBody(b, "b2");
    const error = await rejection<DocumentFlushError>(store.flushAll());
    expect(error).toBeInstanceOf(DocumentFlushError);
    expect(error.message).toBe("One or more documents failed to save: /lib/a.md, /lib/b.md");
    expect(error.failures.map((failure) => failure.contents)).toEqual(["a2", "b2"]);
    expect(error.errors.map((failure) => failure.message)).toEqual(["disk full", "disk full"]);
    expect(store.getState(a)?.persistence.kind).toBe("error");
    files.failures.clear();
    await store.retryFailures();
    expect([files.text("/lib/a.md"), files.text("/lib/b.md")]).toEqual(["a2", "b2"]);
  });

  it("writes a version that failed again on the next flush, so opening another file or closing retries it", async () => {
    files.put("/lib/a.md", "a");
    const id = await store.load("/lib/a.md");
    files.failures.set("write /lib/a.md", Object.assign(new Error("disk full"), { code: "io_error" }));
    store.updateBody(id, "a2");
    await vi.advanceTimersByTimeAsync(800);
    expect(store.getState(id)?.persistence.kind).toBe("error");
    files.failures.clear();
    await store.flush(id);
    expect(files.text("/lib/a.md")).toBe("a2");
    expect(store.getState(id)?.persistence.kind).toBe("clean");
    expect(store.getFailures()).toEqual([]);
  });

  it("records a version that cannot be encoded without contents", async () => {
    files.put("/lib/m.md", "---\n: : bad\n---\nbody");
    const id = await store.load("/lib/m.md");
    store.updateMetadata(id, (metadata) => ({ ...metadata, todoDone: true }));
    await expect(store.flush(id)).rejects.toThrow("front matter is malformed");
    expect(store.getFailures()).toMatchObject([{ path: "/lib/m.md", contents: undefined }]);
    expect(files.writes()).toEqual([]);
    expect(store.captureRecoveryContents(id)).toBe("---\ntodoDone: true\n---\nbody");
  });
});

describe("loading and creating", () => {
  it("shares one read between concurrent loads and refreshes only clean documents", async () => {
    files.put("/lib/a.md", "v1");
    const [first, second] = await Promise.all([store.load("/lib/a.md"), store.load("/lib/a.md")]);
    expect(first).toBe(second);
    expect(files.log.filter((entry) => entry.startsWith("read"))).toHaveLength(1);
    files.put("/lib/a.md", "v2");
    await store.load("/lib/a.md");
    expect(store.getBodyByPath("/lib/a.md")).toBe("v1");
    await store.load("/lib/a.md", "refresh-if-clean");
    expect(store.get(first)).toMatchObject({ body: "v2", localVersion: 1, persistedVersion: 1 });
    store.updateBody(first, "local");
    files.put("/lib/a.md", "v3");
    await store.load("/lib/a.md", "refresh-if-clean");
    expect(store.getBodyByPath("/lib/a.md")).toBe("local");
  });

  it("creates exclusively and refuses a path already registered", async () => {
    const id = await store.create("/lib/new.md", "# New");
    expect(store.get(id)).toMatchObject({ name: "new.md", body: "# New", localVersion: 0 });
    await expect(store.create("/lib/new.md", "again")).rejects.toBeInstanceOf(DocumentPathCollisionError);
    expect(() => store.registerCreated("/lib/new.md", "x", "r9")).toThrow("A document is already registered at /lib/new.md");
    files.put("/lib/taken.md", "outside");
    await expect(store.create("/lib/taken.md", "mine")).rejects.toMatchObject({ code: "already_exists" });
    expect(files.text("/lib/taken.md")).toBe("outside");
  });

  it("gives up after 100 taken ids", async () => {
    const fixed = new DocumentStore(files, documentCodec, { idFactory: () => "same" });
    fixed.registerCreated("/lib/one.md", "", "r1");
    expect(() => fixed.registerCreated("/lib/two.md", "", "r2")).toThrow("Could not allocate a unique document ID");
  });
});
