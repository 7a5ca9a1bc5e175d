// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { NativeClientError } from "../../../src/platform/native";
import { MemoryFiles } from "./memoryFiles";

let files: MemoryFiles;
let store: DocumentStore;
let coordinator: OpenDocumentCoordinator;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  files = new MemoryFiles();
  store = new DocumentStore(files, documentCodec);
  coordinator = new OpenDocumentCoordinator(store);
  for (const name of ["a", "b", "c"]) files.put(`/lib/${name}.md`, name);
});
afterEach(() => vi.useRealTimers());

const open = (path: string, disposition = "replace-open-set") => coordinator.request({ path, disposition });
const activePath = () => store.getState(coordinator.getState().activeDocumentId ?? "")?.path;

describe("opening documents", () => {
  it("saves the active document before showing the next", async () => {
    const a = await open("/lib/a.md");
    if (a.status !== "activated") throw new Error(a.status);
    store.updateBody(a.documentId, "a edited");
    expect(await open("/lib/b.md")).toMatchObject({ status: "activated" });
    expect(files.text("/lib/a.md")).toBe("a edited");
    expect(coordinator.getState()).toMatchObject({ pendingPath: null, openDocumentIds: [store.findIdByPath("/lib/b.md")] });
  });

  it("leaves A active when it cannot be saved", async () => {
    const a = await open("/lib/a.md");
    if (a.status !== "activated") throw new Error(a.status);
    files.put("/lib/a.md", "changed outside");
    store.updateBody(a.documentId, "a edited");
    const result = await open("/lib/b.md");
    expect(result).toMatchObject({ status: "blocked-by-save", error: { code: "revision_conflict" } });
    expect(coordinator.getState()).toEqual({ activeDocumentId: a.documentId, pendingPath: null, openDocumentIds: [a.documentId] });
    expect(files.text("/lib/a.md")).toBe("changed outside");
  });

  it("goes on from a file the user may not write, keeping its unsaved text as a failure", async () => {
    const a = await open("/lib/a.md", "add");
    if (a.status !== "activated") throw new Error(a.status);
    files.failures.set("write /lib/a.md", new NativeClientError("access_denied", "Access to the path was denied.", { path: "/lib/a.md" }));
    store.updateBody(a.documentId, "a edited");
    const b = await open("/lib/b.md", "add");
    expect(b).toMatchObject({ status: "activated" });
    expect(activePath()).toBe("/lib/b.md");
    expect(store.getFailures()).toEqual([expect.objectContaining({ path: "/lib/a.md", contents: "a edited" })]);
    // Back on it, the typed text is what shows, not the file's.
    expect(await open("/lib/a.md", "add")).toMatchObject({ status: "activated", documentId: a.documentId });
    expect(store.get(a.documentId)?.body).toBe("a edited");
    expect(files.text("/lib/a.md")).toBe("a");
  });

  it("lets only the newest of two quick requests commit", async () => {
    const [first, second] = await Promise.all([open("/lib/a.md"), open("/lib/b.md")]);
    expect(first).toEqual({ status: "superseded" });
    expect(second).toMatchObject({ status: "activated" });
    expect(activePath()).toBe("/lib/b.md");
  });

  it.each([
    ["a failed read", () => open("/lib/missing.md"), "read-failed"],
    ["a caller guard that turned false", () => coordinator.request({ path: "/lib/a.md", disposition: "x", assertActive: () => false }), "superseded"],
  ])("answers %s without changing the open set", async (_name, attempt, status) => {
    expect((await attempt()).status).toBe(status);
    expect(coordinator.getState()).toEqual({ activeDocumentId: null, pendingPath: null, openDocumentIds: [] });
  });

  it("adds to the open set, and closing makes the last open document active", async () => {
    await open("/lib/a.md", "add");
    await open("/lib/b.md", "add");
    await open("/lib/a.md", "add");
    const [a, b] = ["/lib/a.md", "/lib/b.md"].map((path) => store.findIdByPath(path)!);
    expect(coordinator.getState()).toMatchObject({ activeDocumentId: a, openDocumentIds: [a, b] });
    await coordinator.close(a);
    expect(coordinator.getState()).toMatchObject({ activeDocumentId: b, openDocumentIds: [b] });
    expect(store.getState(a)).toBeUndefined();
  });

  it("keeps a document that cannot be saved open on close", async () => {
    const a = await open("/lib/a.md");
    if (a.status !== "activated") throw new Error(a.status);
    files.failures.set("write /lib/a.md", new Error("disk full"));
    store.updateBody(a.documentId, "unsaved");
    await expect(coordinator.close(a.documentId)).rejects.toThrow("disk full");
    expect(coordinator.getState().openDocumentIds).toEqual([a.documentId]);
    expect(store.getState(a.documentId)?.body).toBe("unsaved");
  });

  it("retains open documents against eviction and releases closed ones", async () => {
    await open("/lib/a.md", "add");
    await open("/lib/b.md", "add");
    await store.load("/lib/c.md");
    expect(store.pruneCleanCache([], 0).map((document) => document.path)).toEqual(["/lib/c.md"]);
    coordinator.removePaths(["/lib/a.md"]);
    expect(activePath()).toBe("/lib/b.md");
    expect(store.pruneCleanCache([], 0).map((document) => document.path)).toEqual(["/lib/a.md"]);
  });
});

describe("creating documents", () => {
  it("creates and activates, or reports the create failure", async () => {
    const created = await coordinator.createAndActivate({ path: "/lib/new.md", disposition: "add" }, "# New");
    expect(created).toMatchObject({ status: "activated" });
    expect(files.text("/lib/new.md")).toBe("# New");
    expect(await coordinator.createAndActivate({ path: "/lib/a.md", disposition: "add" }, "x")).toMatchObject({
      status: "create-failed",
      error: { code: "already_exists" },
    });
  });

  it("reports a superseded create that kept its intent with the created id", async () => {
    const creating = coordinator.createAndActivate({ path: "/lib/new.md", disposition: "add" }, "x", { preserveCreateIntent: true });
    const opening = open("/lib/a.md");
    const [created] = await Promise.all([creating, opening]);
    expect(created).toEqual({ status: "created-but-superseded", documentId: store.findIdByPath("/lib/new.md") });
    expect(activePath()).toBe("/lib/a.md");
  });
});
