// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createUniqueDocument, DocumentSet, EMPTY_HISTORY, HISTORY_LIMIT, mutateDocumentForMcp, newFile, PRUNE_DELAY_MS, readDocumentForMcp, recordInHistory, saveFile,
  type DocumentStorePort, type CoordinatorPort,
} from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { NativeClientError } from "../../../src/platform/native";
import { MemoryFiles, rejection } from "../documentStore/memoryFiles";

let files: MemoryFiles;
let store: DocumentStore;
let set: DocumentSet;
let stop: () => void;
const toasts: string[] = [];
const forgotten: string[] = [];
const externalChanges: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  toasts.length = forgotten.length = externalChanges.length = 0;
  files = new MemoryFiles();
  store = new DocumentStore(files, documentCodec);
  const coordinator = new OpenDocumentCoordinator(store);
  // The real store and coordinator must fit what the document set drives.
  const ports: { store: DocumentStorePort; coordinator: CoordinatorPort } = { store, coordinator };
  set = new DocumentSet({
    ...ports,
    showErrorToast: (text) => toasts.push(text),
    forgetFile: (path) => forgotten.push(path),
    handleExternalDocumentChange: (path) => externalChanges.push(path),
  });
  stop = set.start();
  for (const name of ["a", "b", "c"]) files.put(`/lib/${name}.md`, `${name} body`);
});
afterEach(() => {
  stop();
  vi.useRealTimers();
});

const open = (path: string, disposition: "add-to-open-set" | "replace-open-set" = "add-to-open-set", source = "group" as const) =>
  set.requestDocumentActivation({ path, source, disposition });
const state = () => set.state.get();
const READ_ONLY_TOAST = "Couldn't save a.md because the file is read-only. Your changes stay in Velmar, and quitting offers to save a recovery copy.";

describe("activation", () => {
  it.each([
    ["add-to-open-set", ["/lib/a.md", "/lib/b.md"]],
    ["replace-open-set", ["/lib/b.md"]],
  ] as const)("records the document with %s", async (disposition, openPaths) => {
    await open("/lib/a.md");
    expect(await open("/lib/b.md", disposition)).toMatchObject({ status: "activated" });
    expect(state()).toMatchObject({ activeFile: "/lib/b.md", content: "b body", previousActivePath: "/lib/a.md" });
    expect(state().openFiles.map((entry) => entry.path)).toEqual(openPaths);
    expect([...state().selectedPaths]).toEqual(["/lib/b.md"]);
    expect(state().fileDataMap["/lib/b.md"]).toMatchObject({ filePath: "/lib/b.md", notes: [] });
  });

  it.each([
    ["until it is current", "/lib/b.md", "/lib/b.md"],
    ["until its read fails", "/lib/gone.md", "/lib/a.md"],
  ])("says which document is on its way %s", async (_, path, current) => {
    await open("/lib/a.md");
    const release = files.holdReads(path);
    const opening = open(path);
    expect(state()).toMatchObject({ activeFile: "/lib/a.md", opening: path });
    release();
    await opening;
    expect(state()).toMatchObject({ activeFile: current, opening: null });
  });

  it("says only the newest of two requests is on its way, until it is current", async () => {
    await open("/lib/a.md");
    const releaseFirst = files.holdReads("/lib/b.md");
    const releaseSecond = files.holdReads("/lib/c.md");
    const first = open("/lib/b.md");
    const second = open("/lib/c.md");
    expect(state().opening).toBe("/lib/c.md");
    releaseFirst();
    expect(await first).toEqual({ status: "superseded" });
    expect(state().opening).toBe("/lib/c.md");
    releaseSecond();
    await second;
    expect(state()).toMatchObject({ activeFile: "/lib/c.md", opening: null });
  });

  it("keeps the previous document current and selected when the file is missing", async () => {
    await open("/lib/a.md");
    expect(await open("/lib/gone.md")).toMatchObject({ status: "read-failed" });
    expect(state()).toMatchObject({ activeFile: "/lib/a.md", content: "a body" });
    expect([...state().selectedPaths]).toEqual(["/lib/a.md"]);
    expect(toasts).toEqual(["Couldn't find “gone.md” at its saved location."]);
    expect(state().history.entries).toEqual(["/lib/a.md"]);
  });

  it("keeps the previous document when it cannot be saved before the switch", async () => {
    await open("/lib/a.md");
    files.put("/lib/a.md", "changed outside");
    set.handleContentChange("a edited");
    expect(await open("/lib/b.md")).toMatchObject({ status: "blocked-by-save" });
    expect(state()).toMatchObject({ activeFile: "/lib/a.md", content: "a edited" });
    expect([...state().selectedPaths]).toEqual(["/lib/a.md"]);
    expect(toasts).toContain("Velmar couldn't safely switch files. The current file remains active.");
    expect(files.text("/lib/a.md")).toBe("changed outside");
  });

  it("lets the user leave a read-only file, saying why it was not saved, and keeps the text", async () => {
    await open("/lib/a.md");
    files.failures.set("write /lib/a.md", new NativeClientError("access_denied", "Access to the path was denied.", { path: "/lib/a.md" }));
    set.handleContentChange("a edited");
    await vi.runOnlyPendingTimersAsync();
    expect(toasts).toEqual([READ_ONLY_TOAST]);
    expect(await open("/lib/b.md")).toMatchObject({ status: "activated" });
    expect(state().openFiles).toEqual(expect.arrayContaining([expect.objectContaining({ path: "/lib/a.md", modified: true })]));
    expect(await open("/lib/a.md")).toMatchObject({ status: "activated" });
    expect(state()).toMatchObject({ activeFile: "/lib/a.md", content: "a edited" });
    expect(toasts).toEqual([READ_ONLY_TOAST]);
  });

  it.each([
    ["a missing file", "/lib/gone.md", "missing"],
    ["a locked file", "/lib/secret.mdlock", "locked"],
  ])("answers automation with an error for %s", async (_, path, code) => {
    const error = await rejection<NativeClientError>(set.requestDocumentActivation({ path, source: "mcp" }));
    expect(error.code).toBe(code);
  });

  it("shows the gate for a locked file while locked files are locked, then opens it as asked", async () => {
    files.put("/lib/s.mdlock", "secret");
    let locked = true;
    const gated = new DocumentSet({
      store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined,
      handleExternalDocumentChange: () => undefined, lockedFilesLocked: () => locked,
    });
    await gated.requestDocumentActivation({ path: "/lib/a.md", source: "tree" });
    expect(await gated.requestDocumentActivation({ path: "/lib/s.mdlock", source: "tree", disposition: "replace-open-set" })).toEqual({ status: "superseded" });
    expect(gated.state.get()).toMatchObject({ activeFile: "/lib/a.md", pendingUnlock: { path: "/lib/s.mdlock", disposition: "replace-open-set" } });
    expect([...gated.state.get().selectedPaths]).toEqual(["/lib/s.mdlock"]);

    locked = false;
    expect(await gated.activatePendingUnlock()).toMatchObject({ status: "activated" });
    expect(gated.state.get()).toMatchObject({ activeFile: "/lib/s.mdlock", pendingUnlock: null });
    expect(gated.state.get().openFiles.map((entry) => entry.path)).toEqual(["/lib/s.mdlock"]);
    expect(await gated.activatePendingUnlock()).toBeNull();
  });

  it("puts a locked file behind the gate when the core says locked while it opens", async () => {
    files.put("/lib/s.mdlock", "secret");
    files.failures.set("read /lib/s.mdlock", new NativeClientError("locked", "Locked files are locked. Enter your PIN to unlock them."));
    await open("/lib/a.md");
    expect(await open("/lib/s.mdlock", "replace-open-set")).toMatchObject({ status: "read-failed" });
    expect(state()).toMatchObject({ activeFile: "/lib/a.md", pendingUnlock: { path: "/lib/s.mdlock", disposition: "replace-open-set" } });
    expect(toasts).toEqual([]);
  });
});

describe("activation history", () => {
  it(`keeps the last ${HISTORY_LIMIT} documents`, async () => {
    for (let i = 0; i <= HISTORY_LIMIT; i += 1) files.put(`/lib/n${i}.md`, `${i}`);
    for (let i = 0; i <= HISTORY_LIMIT; i += 1) await open(`/lib/n${i}.md`, "replace-open-set");
    const { entries, index } = state().history;
    expect(entries).toHaveLength(HISTORY_LIMIT);
    expect(entries[0]).toBe("/lib/n1.md");
    expect(index).toBe(HISTORY_LIMIT - 1);
  });

  it.each([
    ["appends a new path", { entries: ["a"], index: 0, skipOnce: null }, "b", { entries: ["a", "b"], index: 1, skipOnce: null }],
    ["ignores the current entry", { entries: ["a", "b"], index: 1, skipOnce: null }, "b", { entries: ["a", "b"], index: 1, skipOnce: null }],
    ["drops entries after the index", { entries: ["a", "b", "c"], index: 0, skipOnce: null }, "d", { entries: ["a", "d"], index: 1, skipOnce: null }],
    ["clears the skip-once path instead of appending", { entries: ["a", "b"], index: 0, skipOnce: "a" }, "a", { entries: ["a", "b"], index: 0, skipOnce: null }],
    ["starts from empty", EMPTY_HISTORY, "a", { entries: ["a"], index: 0, skipOnce: null }],
  ])("%s", (_, history, path, expected) => {
    expect(recordInHistory(history, path)).toEqual(expected);
  });
});

describe("typing in an open document", () => {
  // What each listener call saw: the current text, the edited entry's text and mark.
  const heard = (path: string) => {
    const calls: [string, string | undefined, boolean | undefined][] = [];
    const stopListening = set.state.subscribe(() => {
      const entry = state().openFiles.find((open) => open.path === path);
      calls.push([state().content, entry?.content, entry?.modified]);
    });
    return { calls, stopListening };
  };

  it.each([
    ["the current document", (text: string) => set.handleContentChange(text), "/lib/b.md", "b edited"],
    ["the current document from any editor", (text: string) => set.handleDocumentBodyChange("/lib/b.md", text), "/lib/b.md", "b edited"],
    ["another open document", (text: string) => set.handleDocumentBodyChange("/lib/a.md", text), "/lib/a.md", "b body"],
  ])("wakes the state's listeners once per change of %s, with the text and its entry changed together", async (_, change, path, current) => {
    await open("/lib/a.md");
    await open("/lib/b.md");
    const { calls, stopListening } = heard(path);
    change("edited once");
    change("edited twice");
    const typed = (text: string) => [path === "/lib/b.md" ? text : current, text, true];
    expect(calls).toEqual([typed("edited once"), typed("edited twice")]);
    // Saved: the entry is marked clean once, and nothing else wakes them.
    await vi.runAllTimersAsync();
    expect(files.text(path)).toBe("edited twice");
    expect(calls.slice(2)).toEqual([[path === "/lib/b.md" ? "edited twice" : current, "edited twice", false]]);
    stopListening();
  });
});

describe("editing before the document has loaded", () => {
  it("applies the newest text once the document arrives and saves it", async () => {
    set.handleDocumentBodyChange("/lib/c.md", "first");
    set.handleDocumentBodyChange("/lib/c.md", "second");
    set.updateFileData("/lib/c.md", { todoDone: true });
    await vi.runAllTimersAsync();
    expect(files.writes("/lib/c.md")).toHaveLength(1);
    expect(files.text("/lib/c.md")).toMatch(/^---\ntodoDone: true\n---\nsecond$/);
  });

  it("shows the typed text when the document it was typed into opens", async () => {
    set.handleDocumentBodyChange("/lib/b.md", "typed early");
    await open("/lib/b.md");
    expect(state()).toMatchObject({ activeFile: "/lib/b.md", content: "typed early" });
    await vi.runAllTimersAsync();
    expect(files.text("/lib/b.md")).toBe("typed early");
  });

  it("keeps nothing for an unsaved entry", async () => {
    set.handleDocumentBodyChange("untitled-1.md", "draft");
    await vi.runAllTimersAsync();
    expect(files.log).toEqual([]);
  });
});

describe("errors from saving", () => {
  it("starts the external-change handling once per failed version", async () => {
    await open("/lib/a.md");
    files.put("/lib/a.md", "changed outside");
    set.handleContentChange("mine");
    await vi.runAllTimersAsync();
    set.handleContentChange("mine");
    await vi.runAllTimersAsync();
    expect(externalChanges).toEqual(["/lib/a.md"]);
    expect(state().openFiles[0]).toMatchObject({ modified: true });
    expect(files.text("/lib/a.md")).toBe("changed outside");
  });

  it.each([
    ["missing", "save", [], ["/lib/a.md"], ["That file no longer exists, so it was removed from Velmar views."]],
    ["revision_conflict", "save", ["/lib/a.md"], [], []],
    ["access_denied", "save", [], [], [READ_ONLY_TOAST]],
    ["io_error", "save", [], [], ["Couldn't save a.md. Check disk access and try again."]],
    ["access_denied", "open", [], [], []],
  ] as const)("routes %s on %s", (code, operation, external, forgottenPaths, shown) => {
    set.routeDocumentError(new NativeClientError(code, "x"), "/lib/a.md", operation);
    expect(externalChanges).toEqual(external);
    expect(forgotten).toEqual(forgottenPaths);
    expect(toasts).toEqual(shown);
  });
});

describe("creating under a unique name", () => {
  const create = (name: string, text?: string) => createUniqueDocument(set, (t) => toasts.push(t), "/lib", name, text);

  it.each([
    ["Idea", [], "Idea.md"],
    ["  Idea  ", ["/lib/Idea.md"], "Idea-2.md"],
    ["Idea.md", ["/lib/Idea.md", "/lib/Idea-2.md"], "Idea-3.md"],
    ["Plan.MARKDOWN", ["/lib/Plan.MARKDOWN"], "Plan-2.MARKDOWN"],
  ])("%s with %j taken becomes %s", async (name, taken, expected) => {
    for (const path of taken) files.put(path, "taken");
    const created = await create(name, "hello");
    expect(created).toEqual({ fileName: expected, path: `/lib/${expected}`, current: true });
    expect(files.text(`/lib/${expected}`)).toBe("hello");
    expect(state().activeFile).toBe(`/lib/${expected}`);
    for (const path of taken) expect(files.text(path)).toBe("taken");
  });

  it.each([
    ["a/b", `Names can't contain "/".`],
    ["..", `".." isn't a valid name.`],
    ["   ", undefined],
  ])("creates nothing for %j", async (name, shown) => {
    expect(await create(name)).toBeNull();
    expect(toasts).toEqual(shown ? [shown] : []);
    expect(files.log).toEqual([]);
  });

  it("gives up after the thousand-and-first name", async () => {
    files.put("/lib/Full.md", "");
    for (let n = 2; n <= 1001; n += 1) files.put(`/lib/Full-${n}.md`, "");
    await expect(create("Full")).rejects.toThrow("Could not reserve a unique Markdown filename.");
    expect(files.log.filter((entry) => entry.startsWith("create "))).toHaveLength(1001);
  });

  it("reports a failure other than a taken name as a creation that did not happen, and tries no other name", async () => {
    files.failures.set("create /lib/Idea.md", new NativeClientError("access_denied", "Access to the path was denied."));
    await expect(create("Idea")).rejects.toThrow("File creation was superseded before the file was reserved.");
    expect(files.log.filter((entry) => entry.startsWith("create "))).toEqual(["create /lib/Idea.md"]);
  });

  it.each([true, false])("counts a created file as created though reading it back would fail (opened: %s)", async (opened) => {
    files.failures.set("read /lib/Idea.md", new NativeClientError("io_error", "Input/output error."));
    const created = await createUniqueDocument(set, (t) => toasts.push(t), "/lib", "Idea", "hello", opened);
    expect(created).toEqual({ fileName: "Idea.md", path: "/lib/Idea.md", current: opened });
    expect(files.text("/lib/Idea.md")).toBe("hello");
    expect(state().activeFile === "/lib/Idea.md").toBe(opened);
    expect(toasts).toEqual([]);
  });

  it.each([
    ["a free name", [], "Note.md"],
    ["a name taken on disk", ["/lib/Note.md"], "Note-2.md"],
  ])("without opening, creates under %s and leaves the current document", async (_case, taken, expected) => {
    for (const path of taken) files.put(path, "taken");
    const before = state().activeFile;
    const created = await createUniqueDocument(set, (t) => toasts.push(t), "/lib", "Note", "", false);
    expect(created).toEqual({ fileName: expected, path: `/lib/${expected}`, current: false });
    expect(files.text(`/lib/${expected}`)).not.toBeUndefined();
    expect(state().activeFile).toBe(before);
  });
});

describe("documents for automation", () => {
  it("refuses a stale version and changes nothing", async () => {
    const before = await readDocumentForMcp(set, "/lib/a.md");
    expect(before.version).toMatch(/:0$/);
    const fresh = await mutateDocumentForMcp(set, "/lib/a.md", before.version, () => ({ body: "tool edit" }));
    expect(files.text("/lib/a.md")).toBe("tool edit");
    expect(fresh.version).not.toBe(before.version);

    const writes = files.writes().length;
    const stale = await rejection<NativeClientError>(mutateDocumentForMcp(set, "/lib/a.md", before.version, () => ({ body: "late" })));
    expect(stale).toMatchObject({ code: "version_conflict", message: "The document changed. Read it again before editing." });
    expect(files.text("/lib/a.md")).toBe("tool edit");
    expect(files.writes()).toHaveLength(writes);
  });

  it.each([
    ["open", true],
    ["not open", false],
  ])("reads a document that is %s again without touching the views, and shows it once it changed", async (_, opened) => {
    if (opened) await open("/lib/a.md");
    await readDocumentForMcp(set, "/lib/a.md");
    const updates = vi.fn();
    const unsubscribe = set.state.subscribe(updates);
    const shown = state();
    expect((await readDocumentForMcp(set, "/lib/a.md")).body).toBe("a body");
    expect(state()).toBe(shown);
    expect(updates).not.toHaveBeenCalled();

    files.put("/lib/a.md", "changed outside");
    expect((await readDocumentForMcp(set, "/lib/a.md")).body).toBe("changed outside");
    expect(updates).toHaveBeenCalled();
    expect(state().fileDataMap["/lib/a.md"]).toMatchObject({ filePath: "/lib/a.md" });
    if (opened) {
      expect(state().content).toBe("changed outside");
      expect(state().openFiles.find((entry) => entry.path === "/lib/a.md")?.content).toBe("changed outside");
    }
    unsubscribe();
  });

  it("shows the store's copy again after another writer replaced the shown data", async () => {
    await readDocumentForMcp(set, "/lib/a.md");
    const stale = { ...state().fileDataMap["/lib/a.md"]!, notes: [] };
    set.state.update((s) => ({ ...s, fileDataMap: { ...s.fileDataMap, "/lib/a.md": stale } }));
    await readDocumentForMcp(set, "/lib/a.md");
    expect(state().fileDataMap["/lib/a.md"]).not.toBe(stale);
  });

  it("refuses while the document is in conflict or behind a path barrier", async () => {
    await open("/lib/a.md");
    expect(set.beginPathBarrier("/lib")).toBe(true);
    expect(set.beginPathBarrier("/lib")).toBe(false);
    await expect(mutateDocumentForMcp(set, "/lib/a.md", undefined, () => ({ body: "x" }))).rejects.toMatchObject({ code: "document_busy" });
    set.endPathBarrier("/lib");

    files.put("/lib/a.md", "changed outside");
    set.handleContentChange("mine");
    await vi.runAllTimersAsync();
    await expect(mutateDocumentForMcp(set, "/lib/a.md", undefined, () => ({ body: "x" }))).rejects.toMatchObject({
      code: "document_busy",
      message: "Resolve the document's pending move or save conflict in Velmar first.",
    });
    expect(files.text("/lib/a.md")).toBe("changed outside");
  });
});

describe("documents dropped from the cache", () => {
  it("edits an evicted document against the revision it was shown with", async () => {
    for (let i = 0; i < 70; i += 1) files.put(`/lib/e${i}.md`, `e${i}`);
    for (let i = 0; i < 70; i += 1) await open(`/lib/e${i}.md`, "replace-open-set");
    await vi.runAllTimersAsync();
    expect(store.findIdByPath("/lib/e0.md")).toBeUndefined();

    files.put("/lib/e0.md", "changed outside");
    set.handleDocumentBodyChange("/lib/e0.md", "typed on the old text");
    await vi.runAllTimersAsync();
    expect(files.text("/lib/e0.md")).toBe("changed outside");
    expect(externalChanges).toEqual(["/lib/e0.md"]);
  });
});

describe("cache pruning", () => {
  it("waits while an automation read is still running, and prunes once it is done", async () => {
    await open("/lib/a.md");
    const prune = vi.spyOn(store, "pruneCleanCache");
    const read = files.read.bind(files);
    let release: () => void = () => undefined;
    vi.spyOn(files, "read").mockImplementation(async (path) => {
      await new Promise<void>((resolve) => (release = resolve));
      return read(path);
    });
    const reading = readDocumentForMcp(set, "/lib/b.md");
    await vi.advanceTimersByTimeAsync(10 * PRUNE_DELAY_MS);
    expect(prune).not.toHaveBeenCalled();
    release();
    expect(await reading).toMatchObject({ path: "/lib/b.md", body: "b body" });
    await vi.advanceTimersByTimeAsync(PRUNE_DELAY_MS);
    expect(prune).toHaveBeenCalledTimes(1);
  });
});

describe("loading many documents", () => {
  it("loads each path once and shows all data together", async () => {
    const errors: string[] = [];
    const result = await set.loadDocumentDataBatch(["/lib/a.md", "/lib/b.md", "/lib/a.md", "/lib/gone.md"], {
      concurrency: 0,
      onError: (path) => errors.push(path),
    });
    expect(result).toMatchObject({ loadedPaths: expect.arrayContaining(["/lib/a.md", "/lib/b.md"]), stopped: false });
    expect(result.errors.map((e) => e.filePath)).toEqual(["/lib/gone.md"]);
    expect(errors).toEqual(["/lib/gone.md"]);
    expect(files.log.filter((entry) => entry === "read /lib/a.md")).toHaveLength(1);
    expect(Object.keys(state().fileDataMap).sort()).toEqual(["/lib/a.md", "/lib/b.md"]);
  });

  it("shows nothing when stopped", async () => {
    let calls = 0;
    const result = await set.loadDocumentDataBatch(["/lib/a.md", "/lib/b.md"], { concurrency: 1, shouldContinue: () => calls++ === 0 });
    expect(result.stopped).toBe(true);
    expect(state().fileDataMap).toEqual({});
  });
});

describe("the save command", () => {
  const pickers = (destination: unknown) => ({ pickSingleFileGrant: vi.fn(), pickDocumentDestinationGrant: vi.fn(async () => destination) });

  it("asks where an unsaved document goes and creates it there", async () => {
    newFile(set, () => 42);
    expect(state()).toMatchObject({ activeFile: "untitled-42.md", openFiles: [{ name: "Untitled.md", content: "" }] });
    set.handleContentChange("# Fresh");
    await saveFile(set, pickers({ path: "/lib/Fresh.md", role: "document", kind: "file" }));
    expect(files.text("/lib/Fresh.md")).toBe("# Fresh");
    expect(state()).toMatchObject({ activeFile: "/lib/Fresh.md", openFiles: [{ path: "/lib/Fresh.md", modified: false }] });
  });

  it("does nothing when the dialog is cancelled", async () => {
    newFile(set, () => 1);
    await saveFile(set, pickers(null));
    expect(files.log).toEqual([]);
  });

  it("writes a modified saved document at once", async () => {
    await open("/lib/a.md");
    set.handleContentChange("a now");
    await saveFile(set, pickers(null));
    expect(files.text("/lib/a.md")).toBe("a now");
  });
});
