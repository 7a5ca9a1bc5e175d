// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as text from "../../../src/app/externalChanges/conflictTexts";
import { OWN_MOVE_MS } from "../../../src/app/externalChanges/ownMoves";
import { HELD_EVENTS_LIMIT } from "../../../src/app/externalChanges/watchHold";
import { changeDecision, type ChangeFacts } from "../../../src/app/externalChanges/changeDecision";
import { NativeClientError } from "../../../src/platform/native";
import { harness, RECENT_WRITE_MS, type Harness } from "./harness";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.useRealTimers());

describe("what an outside change calls for", () => {
  const base: ChangeFacts = { repair: false, isDocument: true, ownRecentWrite: false, ignoreRecentWrite: false, inConflict: false, loaded: true, unsaved: false };
  it.each<[string, Partial<ChangeFacts>, ReturnType<typeof changeDecision>]>([
    ["a clean document reloads", {}, "reload"],
    ["an edited document goes to a conflict", { unsaved: true }, "conflict"],
    ["the page's own write is checked by its revision, edited or not", { ownRecentWrite: true, unsaved: true }, "reload"],
    ["a save that met a newer file is one, own write or not", { ownRecentWrite: true, ignoreRecentWrite: true, unsaved: true }, "conflict"],
    ["a document already in conflict waits for the user", { inConflict: true, unsaved: true }, "ignore"],
    ["a file that is not a document", { isDocument: false }, "ignore"],
    ["a document not in memory", { loaded: false }, "ignore"],
    ["anything in repair", { repair: true, unsaved: true }, "ignore"],
  ])("%s", (_name, facts, expected) => {
    expect(changeDecision({ ...base, ...facts })).toBe(expected);
  });
});

describe("outside changes to an open document", () => {
  let t: Harness;
  afterEach(() => t.stop());

  it("shows another program's save of a clean document, with no dialog", async () => {
    t = harness();
    await t.open();
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    await t.settle();
    expect(t.content()).toBe("# Plan\ntheirs\n");
    expect(t.conflicts.items.get()).toEqual([]);
    expect(t.copies()).toEqual([]);
  });

  it("never reloads from its own saves, even when the report comes after the write was forgotten", async () => {
    t = harness();
    await t.open();
    t.type("one\n");
    await t.settle();
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\nbase\none\n");
    t.type("two\n");
    // The echo of the first save, early and late: the text being typed stays.
    t.modified("/w/Plan.md");
    await vi.advanceTimersByTimeAsync(10);
    vi.advanceTimersByTime(RECENT_WRITE_MS);
    t.modified("/w/Plan.md");
    await t.settle();
    expect(t.content()).toBe("# Plan\nbase\none\ntwo\n");
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\nbase\none\ntwo\n");
    expect(t.copies()).toEqual([]);
    expect(t.conflicts.items.get()).toEqual([]);
    // The echo was told by the file's revision alone: no whole text came back to the page.
    expect(t.revisionReads).toContain("/w/Plan.md");
    expect(t.wholeReads).toEqual([]);
  });

  // Another program writes a moment after the page's own save, while the echo of that save is still expected.
  it.each([
    ["typing", (t: Harness) => t.type("one\n")],
    ["typing undone back to the text read", (t: Harness) => (t.type("one\n"), t.documents.handleContentChange("# Plan\nbase\n"))],
  ])("takes up another program's change right after the page saved %s, and keeps typing after it", async (_name, edit) => {
    t = harness();
    await t.open();
    edit(t);
    await vi.advanceTimersByTimeAsync(800);
    expect(t.files.writes("/w/Plan.md")).toHaveLength(1);
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    await vi.advanceTimersByTimeAsync(10);
    expect(t.content()).toBe("# Plan\ntheirs\n");
    t.type("later\n");
    await t.settle();
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\nlater\n");
    expect([t.copies(), t.conflicts.items.get(), t.store.getFailures()]).toEqual([[], [], []]);
  });

  it("preserves typing that goes on after the page's own save when another program writes a moment later", async () => {
    t = harness();
    await t.open();
    t.type("one\n");
    await vi.advanceTimersByTimeAsync(800);
    t.type("two\n");
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    await vi.advanceTimersByTimeAsync(10);
    const [copy] = t.copies();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\none\ntwo\n");
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\n");
    expect(t.active()).toBe(copy);
  });

  it("keeps both texts when another program writes between a save reaching the disk and its answer", async () => {
    t = harness();
    await t.open();
    t.type("one\n");
    await vi.advanceTimersByTimeAsync(800);
    t.type("two\n");
    // The second save is on disk; before its answer comes back another program writes, and the watcher says so.
    let answer!: () => void;
    const write = t.files.write.bind(t.files);
    t.files.write = async (path, contents, revision, known) => {
      const written = await write(path, contents, revision, known);
      t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
      t.modified("/w/Plan.md");
      await new Promise<void>((resolve) => (answer = resolve));
      return written;
    };
    await vi.advanceTimersByTimeAsync(800);
    answer();
    await t.settle();
    const [copy] = t.copies();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\none\ntwo\n");
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\n");
  });

  it("checks a clean document without pausing the autosave of typing that starts meanwhile", async () => {
    t = harness();
    await t.open();
    await t.settle();
    let release!: () => void;
    const read = t.files.read.bind(t.files);
    t.files.read = async (path) => {
      await new Promise<void>((resolve) => (release = resolve));
      return read(path);
    };
    // A report with nothing changed on disk, answered while the user starts typing.
    t.modified("/w/Plan.md");
    t.type("x\n");
    await vi.advanceTimersByTimeAsync(100);
    release();
    await vi.advanceTimersByTimeAsync(100);
    expect(t.files.writes("/w/Plan.md")).toEqual([]);
    await vi.advanceTimersByTimeAsync(700);
    expect(t.files.writes("/w/Plan.md")).toHaveLength(1);
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\nbase\nx\n");
  });

  it.each([
    ["changed", (t: Harness) => void t.files.put("/w/Plan.md", "# Plan\ntheirs\n")],
    ["deleted", (t: Harness) => void t.files.files.delete("/w/Plan.md")],
  ])("goes on in the conflict copy when the file was %s outside, saving every later edit there", async (how, outside) => {
    t = harness();
    await t.open();
    const before = t.files.text("/w/Plan.md");
    outside(t);
    const after = t.files.text("/w/Plan.md");
    t.type("mine\n");
    await t.settle();
    expect(t.copies()).toHaveLength(1);
    const [copy] = t.copies();
    expect(copy).toMatch(/^\/w\/Plan \(Velmar conflict \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.md$/);
    expect([t.toasts, t.done]).toEqual([[], [`Velmar preserved your edits in ${copy!.slice(3)}.`]]);
    expect(t.files.text(copy!)).toBe("# Plan\nbase\nmine\n");
    expect(t.documents.state.get()).toMatchObject({ activeFile: copy, conflictCopies: { [copy!]: "/w/Plan.md" } });
    expect(t.documents.state.get().openFiles.map((entry) => entry.path)).toEqual([copy]);
    // A changed original waits for the user's choice; a deleted one leaves nothing to choose.
    expect(t.conflicts.items.get().map((item) => [item.conflictPath, item.status])).toEqual(how === "changed" ? [[copy, text.STATUS_SAFE]] : []);

    // Typing goes on: each pause reaches the copy, never the original.
    t.type("later\n");
    await t.settle();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\nmine\nlater\n");
    expect(t.files.text("/w/Plan.md")).toBe(after);
    expect(after).not.toBe(before);
    expect(t.store.getFailures()).toEqual([]);
    expect(t.copies()).toHaveLength(1);
  });

  it("preserves an edited document once when the watcher and the failed save both report it", async () => {
    t = harness();
    await t.open();
    t.type("mine\n");
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    t.modified("/w/Plan.md");
    await t.settle();
    await t.settle();
    expect(t.copies()).toHaveLength(1);
    expect(t.conflicts.items.get()).toHaveLength(1);
    expect(t.content()).toBe("# Plan\nbase\nmine\n");
  });

  it("keeps text typed while the copy is being made, and writes it to the copy", async () => {
    t = harness();
    await t.open();
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    let release!: () => void;
    const create = t.files.createExclusive.bind(t.files);
    t.files.createExclusive = async (path, contents) => {
      await new Promise<void>((resolve) => (release = resolve));
      return create(path, contents);
    };
    t.type("mine\n");
    await t.settle();
    t.type("meanwhile\n");
    await t.settle();
    release();
    await t.settle();
    const [copy] = t.copies();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\nmine\nmeanwhile\n");
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\n");
    expect(t.store.getFailures()).toEqual([]);
  });

  it("says the edits stay in Velmar when no copy can be made, keeps them for the close guard, and retries", async () => {
    t = harness();
    await t.open();
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    const create = t.files.createExclusive.bind(t.files);
    t.files.createExclusive = async () => Promise.reject(new NativeClientError("access_denied", "no"));
    t.type("mine\n");
    await t.settle();
    expect(t.toasts).toEqual([text.PRESERVE_FAILED]);
    expect(t.active()).toBe("/w/Plan.md");
    expect(t.store.getFailures().map((failure) => [failure.path, failure.contents])).toEqual([["/w/Plan.md", "# Plan\nbase\nmine\n"]]);
    const [item] = t.conflicts.items.get();
    expect([item!.conflictPath, item!.status]).toEqual([null, text.STATUS_COPY_FAILED]);

    t.files.createExclusive = create;
    await t.conflicts.retry(item!.id);
    const [copy] = t.copies();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\nmine\n");
    expect(t.conflicts.items.get()[0]!.status).toBe(text.STATUS_SAFE);
  });
});

describe("the conflict choices", () => {
  let t: Harness;
  afterEach(() => t.stop());

  const conflicted = async () => {
    t = harness();
    await t.open();
    t.type("mine\n");
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    await t.settle();
    const [item] = t.conflicts.items.get();
    return { id: item!.id, copy: item!.conflictPath! };
  };

  it("lists the copy in the file tree right after its original", async () => {
    t = harness();
    t.settings.update((s) => ({ ...s, fileTree: [{ name: "w", path: "/w", type: "folder", expanded: true, children: [{ name: "Plan.md", path: "/w/Plan.md", type: "file" }, { name: "Z.md", path: "/w/Z.md", type: "file" }] }] }));
    await t.open();
    t.type("mine\n");
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    await t.settle();
    const [copy] = t.copies();
    expect(t.treePaths()).toEqual(["/w", "/w/Plan.md", copy, "/w/Z.md"]);
  });

  it("reloading shows the other program's version and leaves the user's in the copy", async () => {
    const { id, copy } = await conflicted();
    await t.conflicts.reloadExternal(id);
    expect([t.active(), t.content(), t.status.mode]).toEqual(["/w/Plan.md", "# Plan\ntheirs\n", "editor"]);
    expect(t.files.text(copy)).toBe("# Plan\nbase\nmine\n");
    expect(t.done.at(-1)).toBe(text.RELOADED);
    expect(t.conflicts.items.get()).toEqual([]);
  });

  it("keeping writes the copy's latest text, typed after the conflict too, over the original", async () => {
    const { id, copy } = await conflicted();
    t.type("after\n");
    await t.conflicts.keepVelmarVersion(id);
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\nbase\nmine\nafter\n");
    expect([t.active(), t.content()]).toEqual(["/w/Plan.md", "# Plan\nbase\nmine\nafter\n"]);
    await t.settle();
    expect(t.files.text(copy)).toBe("# Plan\nbase\nmine\nafter\n");
    expect(t.done.at(-1)).toBe(text.KEPT);
  });

  it("keeping overwrites nothing when the file changed again", async () => {
    const { id } = await conflicted();
    const read = t.files.read.bind(t.files);
    t.files.read = async (path) => {
      const snapshot = await read(path);
      t.files.put("/w/Plan.md", "# Plan\nagain\n");
      return snapshot;
    };
    await t.conflicts.keepVelmarVersion(id);
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\nagain\n");
    expect(t.conflicts.items.get().map((item) => [item.status, item.resolving])).toEqual([[text.STATUS_CHANGED_AGAIN, null]]);
  });

  it("opening the copy closes the dialog on the copy", async () => {
    const { id, copy } = await conflicted();
    await t.conflicts.openCopy(id);
    expect([t.active(), t.content()]).toEqual([copy, "# Plan\nbase\nmine\n"]);
    expect(t.conflicts.items.get()).toEqual([]);
    expect(t.files.text("/w/Plan.md")).toBe("# Plan\ntheirs\n");
  });
});

describe("a change while the watches were being replaced", () => {
  let t: Harness;
  afterEach(() => t.stop());

  it("is seen once the new watches stand", async () => {
    t = harness();
    await t.open();
    await vi.advanceTimersByTimeAsync(0);
    t.files.put("/w/Plan.md", "# Plan\nmeanwhile\n");
    // Opening a second document outside the library changes the watched set.
    t.files.put("/elsewhere/Other.md", "# Other\n");
    await t.open("/elsewhere/Other.md");
    await t.settle();
    expect(t.store.get(t.store.findIdByPath("/w/Plan.md")!)!.body).toBe("# Plan\nmeanwhile\n");
  });
});

describe("renames, removals and new files outside", () => {
  let t: Harness;
  afterEach(() => t.stop());

  it("keeps a renamed document open at its new path, and saves there", async () => {
    t = harness();
    await t.open();
    await t.files.rename("/w/Plan.md", "/w/Renamed.md");
    t.renamed("/w/Plan.md", "/w/Renamed.md");
    expect(t.active()).toBe("/w/Renamed.md");
    expect(t.documents.state.get().openFiles.map((open) => [open.path, open.name])).toEqual([["/w/Renamed.md", "Renamed.md"]]);
    t.type("more\n");
    await t.settle();
    expect(t.files.text("/w/Renamed.md")).toBe("# Plan\nbase\nmore\n");
    expect(t.files.text("/w/Plan.md")).toBeUndefined();
  });

  it("moves the tree's row and every saved reference of a document renamed outside, once", async () => {
    t = harness();
    t.settings.update((s) => ({
      ...s,
      fileTree: [{ name: "w", path: "/w", type: "folder", expanded: true, children: [{ name: "Plan.md", path: "/w/Plan.md", type: "file" }] }],
      nextFiles: ["/w/Plan.md"],
      boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/w/Plan.md"], taskRefs: [], cardOrder: [] }] }],
      plannerAssignments: [{ day: "Monday", filePaths: ["/w/Plan.md"], plannerTasks: [], boardColumns: [] }],
    }));
    t.renamed("/w/Plan.md", "/w/Renamed.md");
    const settings = t.settings.get() as Record<string, any>;
    expect(settings.fileTree[0].children.map((node: { path: string }) => node.path)).toEqual(["/w/Renamed.md"]);
    expect(settings.nextFiles).toEqual(["/w/Renamed.md"]);
    expect(settings.boards[0].columns[0].filePaths).toEqual(["/w/Renamed.md"]);
    expect(settings.plannerAssignments[0].filePaths).toEqual(["/w/Renamed.md"]);
    // The app's own rename reported by the watcher is not followed a second time.
    t.binding.ownMoves.note("/w/Renamed.md", "/w/Own.md");
    t.renamed("/w/Renamed.md", "/w/Own.md");
    expect((t.settings.get() as Record<string, any>).nextFiles).toEqual(["/w/Renamed.md"]);
  });

  it("follows a folder's new place everywhere when the frame asks, and a second ask changes nothing", async () => {
    t = harness({ "/w/a/Plan.md": "# Plan\n" });
    await t.open("/w/a/Plan.md");
    t.settings.update((s) => ({ ...s, nextFiles: ["/w/a/Plan.md", "/w/other.md"], pinnedFiles: ["/w/a/Plan.md"] }));
    t.registry.call("applyPathRemap", "/w/a", "/w/b");
    expect(t.active()).toBe("/w/b/Plan.md");
    expect(t.store.findIdByPath("/w/b/Plan.md")).toBeDefined();
    expect(t.settings.get()).toMatchObject({ nextFiles: ["/w/b/Plan.md", "/w/other.md"], pinnedFiles: ["/w/b/Plan.md"] });
    const after = t.settings.get();
    t.registry.call("applyPathRemap", "/w/a", "/w/b");
    expect(t.settings.get()).toBe(after);
    expect(t.active()).toBe("/w/b/Plan.md");
  });

  it("does not follow its own move twice, until the move is forgotten", async () => {
    t = harness();
    await t.open();
    t.binding.ownMoves.note("/w/Plan.md", "/w/Own.md");
    t.renamed("/w/Plan.md", "/w/Own.md");
    expect(t.active()).toBe("/w/Plan.md");
    vi.advanceTimersByTime(OWN_MOVE_MS);
    t.renamed("/w/Plan.md", "/w/Own.md");
    expect(t.active()).toBe("/w/Own.md");
  });

  it("keeps a removed document with unsaved changes open and says so", async () => {
    t = harness();
    await t.open();
    t.type("unsaved\n");
    t.files.files.delete("/w/Plan.md");
    t.removed("/w/Plan.md");
    expect(t.toasts).toEqual([text.REMOVED_WITH_CHANGES]);
    expect(t.content()).toBe("# Plan\nbase\nunsaved\n");
    // The save that follows cannot reach the file: the text goes to a copy.
    await t.settle();
    const [copy] = t.copies();
    expect(t.files.text(copy!)).toBe("# Plan\nbase\nunsaved\n");
  });

  it("forgets a removed clean document everywhere", async () => {
    t = harness({ "/w/Plan.md": "# Plan\n", "/w/Other.md": "# Other\n" });
    await t.open("/w/Other.md");
    await t.open();
    t.files.files.delete("/w/Plan.md");
    t.removed("/w/Plan.md");
    expect(t.toasts).toEqual([]);
    expect(t.active()).toBe("/w/Other.md");
    expect(t.store.findIdByPath("/w/Plan.md")).toBeUndefined();
    expect(t.documents.state.get().history.entries).toEqual(["/w/Other.md"]);
  });

  it("refreshes the tree once, 80 ms after the last new file", async () => {
    t = harness();
    await vi.advanceTimersByTimeAsync(0);
    t.created("/w/a.md");
    await vi.advanceTimersByTimeAsync(50);
    t.created("/w/b.md");
    await vi.advanceTimersByTimeAsync(79);
    expect(t.treeRefreshes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.treeRefreshes).toHaveLength(1);
  });

  const folder = { id: "g-work", name: "Work", folderPath: "/w/Work", filePaths: ["/w/Work/Old.md"] };
  const libraryTree = (...paths: string[]) => paths.map((path) => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" }));

  it("takes a document removed outside out of the tree, its Folder, the planner, boards and Next", async () => {
    t = harness({ "/w/Plan.md": "# Plan\n", "/w/Work/Old.md": "# Old\n", "/w/Other.md": "" });
    t.settings.update((s) => ({
      ...s,
      fileTree: [...libraryTree("/w/Plan.md", "/w/Other.md"), { name: "Work", path: "/w/Work", type: "folder", expanded: true, children: libraryTree("/w/Work/Old.md") }],
      fileGroups: [folder],
      nextFiles: ["/w/Plan.md", "/w/Other.md"],
      plannerAssignments: [{ day: "Monday", filePaths: ["/w/Work/Old.md"], plannerTasks: [], boardColumns: [] }],
      boards: [{ id: "b", columns: [{ id: "c", filePaths: ["/w/Plan.md"], taskRefs: [], cardOrder: [] }] }],
    }));
    for (const path of ["/w/Plan.md", "/w/Work/Old.md"]) {
      t.files.files.delete(path);
      t.removed(path);
    }
    await t.settle();
    const settings = t.settings.get() as Record<string, any>;
    expect(t.treePaths()).toEqual(["/w/Other.md", "/w/Work"]);
    expect(settings.fileGroups[0].filePaths).toEqual([]);
    expect(settings.nextFiles).toEqual(["/w/Other.md"]);
    expect(settings.plannerAssignments[0].filePaths).toEqual([]);
    expect(settings.boards[0].columns[0].filePaths).toEqual([]);
  });

  it("forgets a burst of removals from another program with one change of the settings, and lists a burst of new files with one tree read", async () => {
    const count = 2_000;
    const notes = Array.from({ length: count }, (_, i) => `/w/Bulk/n${i}.md`);
    t = harness({ "/w/Plan.md": "# Plan\n", ...Object.fromEntries(notes.map((path) => [path, ""])) });
    t.settings.update((s) => ({
      ...s,
      fileTree: [...libraryTree("/w/Plan.md"), { name: "Bulk", path: "/w/Bulk", type: "folder", expanded: true, children: libraryTree(...notes) }],
      nextFiles: ["/w/Plan.md", ...notes.slice(0, 50)],
      boards: [{ id: "b", columns: [{ id: "c", filePaths: notes.slice(100, 120), taskRefs: [], cardOrder: [] }] }],
    }));
    await vi.advanceTimersByTimeAsync(0);
    const update = vi.spyOn(t.settings, "update");
    for (const path of notes) t.files.files.delete(path);
    t.fire(...notes.map((path) => ({ type: { remove: { kind: "file" } }, paths: [path] })), { type: { remove: { kind: "folder" } }, paths: ["/w/Bulk"] });
    expect(update).toHaveBeenCalledTimes(1);
    const settings = t.settings.get() as Record<string, any>;
    expect(t.treePaths()).toEqual(["/w/Plan.md"]);
    expect(settings.nextFiles).toEqual(["/w/Plan.md"]);
    expect(settings.boards[0].columns[0].filePaths).toEqual([]);

    update.mockClear();
    const refreshed = t.treeRefreshes.length;
    for (const path of notes) t.files.put(path, "");
    t.fire({ type: { create: { kind: "folder" } }, paths: ["/w/Bulk"] }, ...notes.map((path) => ({ type: { create: { kind: "file" } }, paths: [path] })));
    await t.settle();
    expect(t.treeRefreshes.length - refreshed).toBe(1);
    expect(t.treePaths()).toHaveLength(count + 2);
    expect(update.mock.calls.length).toBeLessThanOrEqual(2);
  });

  it("follows a burst of files renamed by another program with one change of the settings", async () => {
    const notes = Array.from({ length: 500 }, (_, i) => `/w/n${i}.md`);
    const moved = (path: string) => path.replace("/w/n", "/w/m");
    t = harness(Object.fromEntries(notes.map((path) => [path, ""])));
    t.settings.update((s) => ({ ...s, fileTree: libraryTree(...notes), nextFiles: notes.slice(0, 10) }));
    await vi.advanceTimersByTimeAsync(0);
    const update = vi.spyOn(t.settings, "update");
    t.fire(...notes.map((path) => ({ type: { modify: { kind: "rename", mode: "both" } }, paths: [path, moved(path)] })));
    expect(update).toHaveBeenCalledTimes(1);
    expect(t.treePaths()).toEqual(notes.map(moved));
    expect((t.settings.get() as Record<string, any>).nextFiles).toEqual(notes.slice(0, 10).map(moved));
  });

  it("shows new files at the library's top and in folders, and lists a new document of a Folder's own folder in that Folder, last", async () => {
    t = harness({ "/w/Work/Old.md": "" });
    t.settings.update((s) => ({ ...s, fileTree: [{ name: "Work", path: "/w/Work", type: "folder", children: libraryTree("/w/Work/Old.md") }], fileGroups: [folder] }));
    const made = ["/w/Top.md", "/w/Work/New.mdlock", "/w/Work/notes.txt", "/w/Work/.#New.md", "/w/Work/Deeper/Below.md", "/w/Work/Gone.md"];
    for (const path of made) {
      t.files.put(path, "");
      t.created(path);
    }
    // Made and deleted again before the tree was read: not new any more.
    t.files.files.delete("/w/Work/Gone.md");
    t.removed("/w/Work/Gone.md");
    await t.settle();
    expect((t.settings.get() as Record<string, any>).fileGroups[0].filePaths).toEqual(["/w/Work/Old.md", "/w/Work/New.mdlock"]);
    expect(t.treePaths()).toEqual(expect.arrayContaining(["/w/Top.md", "/w/Work/New.mdlock", "/w/Work/Deeper/Below.md"]));
    expect(t.treePaths()).not.toContain("/w/Work/Gone.md");
    // A second report of the same file lists it once.
    t.created("/w/Work/New.mdlock");
    await t.settle();
    expect((t.settings.get() as Record<string, any>).fileGroups[0].filePaths).toEqual(["/w/Work/Old.md", "/w/Work/New.mdlock"]);
  });

  it("reads the tree again when a file goes while a read that still lists it is under way", async () => {
    t = harness({ "/w/Plan.md": "" });
    t.settings.update((s) => ({ ...s, fileTree: libraryTree("/w/Plan.md") }));
    const release = t.holdTreeReads();
    t.files.put("/w/New.md", "");
    t.created("/w/New.md");
    await vi.advanceTimersByTimeAsync(100);
    expect(t.treeRefreshes).toHaveLength(1);
    t.files.files.delete("/w/Plan.md");
    t.removed("/w/Plan.md");
    release();
    await t.settle();
    expect(t.treeRefreshes).toHaveLength(2);
    expect(t.treePaths()).toEqual(["/w/New.md"]);
  });

  it("leaves a document the frame itself is moving away where it is when its old path is reported gone", async () => {
    t = harness();
    await t.open();
    t.settings.update((s) => ({ ...s, fileTree: libraryTree("/w/Plan.md"), nextFiles: ["/w/Plan.md"] }));
    // A lock writes the locked file, then deletes the plain one; the watcher may report that before the lock answers.
    t.binding.ownMoves.note("/w/Plan.md", "/w/Plan.mdlock");
    t.removed("/w/Plan.md");
    expect(t.active()).toBe("/w/Plan.md");
    expect(t.settings.get()).toMatchObject({ nextFiles: ["/w/Plan.md"] });
    vi.advanceTimersByTime(OWN_MOVE_MS);
    t.removed("/w/Plan.md");
    expect(t.settings.get()).toMatchObject({ nextFiles: [] });
  });

  it("ignores every event in repair", async () => {
    t = harness();
    await t.open();
    t.status.repair = true;
    t.files.put("/w/Plan.md", "# Plan\ntheirs\n");
    t.modified("/w/Plan.md");
    t.renamed("/w/Plan.md", "/w/Else.md");
    t.removed("/w/Plan.md");
    await t.settle();
    expect([t.active(), t.content(), t.toasts]).toEqual(["/w/Plan.md", "# Plan\nbase\n", []]);
  });
});

describe("watch batches kept back while a layout operation runs", () => {
  let t: Harness;
  afterEach(() => t.stop());
  const rows = (...paths: string[]) => paths.map((path) => ({ name: path.slice(path.lastIndexOf("/") + 1), path, type: "file" }));

  /** A library of Plan.md and Old.md, Old.md in Next; another program then makes New.md and deletes Old.md while the batches are kept back. */
  async function heldOutsideChanges() {
    t = harness({ "/w/Plan.md": "", "/w/Old.md": "" });
    t.settings.update((s) => ({ ...s, fileTree: rows("/w/Old.md", "/w/Plan.md"), nextFiles: ["/w/Old.md"] }));
    await vi.advanceTimersByTimeAsync(0);
    const hold = t.binding.changes.hold();
    const update = vi.spyOn(t.settings, "update");
    const reads = t.treeRefreshes.length;
    t.files.put("/w/New.md", "");
    t.created("/w/New.md");
    t.files.files.delete("/w/Old.md");
    t.removed("/w/Old.md");
    await t.settle();
    // Nothing followed while kept back, however long it waits.
    expect([update.mock.calls.length, t.treeRefreshes.length - reads, t.treePaths()]).toEqual([0, 0, ["/w/Old.md", "/w/Plan.md"]]);
    return { hold, update, reads };
  }

  it("hands them on in order when the operation ends without a reload", async () => {
    const { hold, reads } = await heldOutsideChanges();
    expect(hold.release()).toBe(true);
    await t.settle();
    expect(t.treePaths()).toEqual(["/w/Plan.md", "/w/New.md"]);
    expect((t.settings.get() as Record<string, any>).nextFiles).toEqual([]);
    expect(t.treeRefreshes.length - reads).toBe(1);
    // A second release hands nothing on again.
    expect(hold.release()).toBe(true);
    await t.settle();
    expect(t.treeRefreshes.length - reads).toBe(1);
  });

  it("forgets them, and every batch after them, when the page reloads", async () => {
    const { hold, update, reads } = await heldOutsideChanges();
    hold.drop();
    t.files.put("/w/Later.md", "");
    t.created("/w/Later.md");
    await t.settle();
    expect([update.mock.calls.length, t.treeRefreshes.length - reads, t.treePaths()]).toEqual([0, 0, ["/w/Old.md", "/w/Plan.md"]]);
  });

  it("keeps no more than its bound: past it the release says everything must be read again, and later batches are followed", async () => {
    const { hold, update, reads } = await heldOutsideChanges();
    t.fire(...Array.from({ length: HELD_EVENTS_LIMIT }, (_, i) => ({ type: { modify: { kind: "data", mode: "any" } }, paths: [`/w/n${i}.md`] })));
    expect(hold.release()).toBe(false);
    await t.settle();
    expect([update.mock.calls.length, t.treeRefreshes.length - reads]).toEqual([0, 0]);
    t.files.put("/w/Later.md", "");
    t.created("/w/Later.md");
    await t.settle();
    expect(t.treePaths()).toContain("/w/Later.md");
  });
});

describe("watch batches kept back while a layout change moves folders, handed on once it has followed its moves in place", () => {
  let t: Harness;
  afterEach(() => t.stop());
  const move = { fromPath: "/w/Notes", toPath: "/w/Work/Notes" };
  const [plan, moved] = ["/w/Notes/Plan.md", "/w/Work/Notes/Plan.md"];

  /** Plan.md open in Notes; the page moves Notes into Work and follows the move itself, while the batches are kept back. */
  async function movedWhileHeld(outside: (t: Harness) => void) {
    t = harness({ [plan]: "# Plan\nbase\n", "/w/Loose.md": "" });
    await t.open(plan);
    await t.settle();
    const hold = t.binding.changes.hold();
    outside(t);
    for (const [path, text] of [...t.files.files.entries()].filter(([path]) => path.startsWith("/w/Notes/"))) {
      t.files.files.delete(path);
      t.files.put(path.replace("/w/Notes/", "/w/Work/Notes/"), text.text);
    }
    t.renamed(move.fromPath, move.toPath);
    await t.settle();
    t.registry.call("applyPathRemap", move.fromPath, move.toPath);
    await t.settle();
    return { hold, reads: t.treeRefreshes.length };
  }

  it("shows another program's change made before the move in the document at its new path, and does not follow the move again", async () => {
    const { hold, reads } = await movedWhileHeld((t) => {
      t.files.put(plan, "# Plan\ntheirs\n");
      t.modified(plan);
    });
    expect([t.active(), t.content()]).toEqual([moved, "# Plan\nbase\n"]);
    expect(hold.release([move])).toBe(true);
    await t.settle();
    expect([t.active(), t.content()]).toEqual([moved, "# Plan\ntheirs\n"]);
    // The move's own report is not taken for another program's: the tree is not read again for it.
    expect(t.treeRefreshes.length - reads).toBe(0);
  });

  it.each([
    ["a document made in the moved folder joins the tree at its new path", (t: Harness) => (t.files.put("/w/Notes/New.md", ""), t.created("/w/Notes/New.md")), "/w/Work/Notes/New.md", true],
    ["a document deleted elsewhere in the library leaves the tree", (t: Harness) => (t.files.files.delete("/w/Loose.md"), t.removed("/w/Loose.md")), "/w/Loose.md", false],
  ])("%s", async (_, outside, path, shown) => {
    const { hold } = await movedWhileHeld(outside);
    t.settings.update((s) => ({ ...s, fileTree: [] }));
    expect(hold.release([move])).toBe(true);
    await t.settle();
    if (shown) expect(t.treePaths()).toContain(path);
    expect(t.files.files.has(path)).toBe(shown);
    expect(t.treePaths().some((row) => row.startsWith("/w/Notes"))).toBe(false);
  });

  it("takes a document made at a moved folder's old place after the move for one made there, not in the moved folder", async () => {
    const { hold } = await movedWhileHeld(() => undefined);
    const notes = { id: "g-notes", name: "Notes", createdAt: "2026-01-01T00:00:00.000Z", folderPath: move.toPath, projectId: null, filePaths: [moved] };
    t.settings.update((s) => ({ ...s, fileTree: [], fileGroups: [notes] }));
    // Another program makes the old folder again and a note in it.
    t.files.put("/w/Notes/Again.md", "");
    t.created("/w/Notes/Again.md");
    expect(hold.release([move])).toBe(true);
    await t.settle();
    expect(t.treePaths()).toContain("/w/Notes/Again.md");
    expect([t.treePaths().includes("/w/Work/Notes/Again.md"), t.settings.get().fileGroups]).toEqual([false, [notes]]);
  });

  // The watcher compares one pass with the last: a file that left the moved folder under another identity (rewritten
  // with the move, caught set aside half-way, or the move seen in two halves) shows as gone from its old path, and one
  // written in place in the move's pass as changed at its new one.
  const folderRemove = (path: string) => ({ type: { remove: { kind: "folder" } }, paths: [path] });
  const folderCreate = (path: string) => ({ type: { create: { kind: "folder" } }, paths: [path] });
  const fileRemove = (path: string) => ({ type: { remove: { kind: "file" } }, paths: [path] });
  const fileCreate = (path: string) => ({ type: { create: { kind: "file" } }, paths: [path] });
  const folderRename = { type: { modify: { kind: "rename", mode: "both" } }, paths: [move.fromPath, move.toPath] };
  // Archived on its own: the document itself moves, rewritten with it (its Resources move too).
  const archive = { fromPath: plan, toPath: "/w/Archived/Plan.md" };
  it.each<[string, string, unknown[][], unknown[][], typeof move?]>([
    ["rewritten with the move, in the move's pass", "# Plan\nrewritten\n", [[folderRename, fileRemove(plan), fileCreate(moved)]], []],
    ["rewritten with the move, its new file reported in the next batch", "# Plan\nrewritten\n", [[folderRename, fileRemove(plan)], [fileCreate(moved)]], []],
    ["caught set aside while rewritten, the move reported after the hand-on", "# Plan\nrewritten\n", [[fileRemove(plan)]], [[folderRename, fileRemove(plan), fileCreate(moved)]]],
    ["written by another program in the move's own pass", "# Plan\ntheirs\n", [[folderRename, { type: { modify: { kind: "data", mode: "any" } }, paths: [moved] }]], []],
    ["moved whole, the move reported in two halves", "# Plan\nbase\n", [[fileRemove(plan), folderRemove(move.fromPath)], [folderCreate(move.toPath), fileCreate(moved)]], []],
    ["archived and rewritten with the move", "# Plan\nrewritten\n", [[fileRemove(plan), fileCreate(archive.toPath)]], [], archive],
  ])("a document %s stays open and listed at its new path, with the text on disk", async (_, onDisk, held, later, own = move) => {
    const at = own === move ? moved : own.toPath;
    t = harness({ [plan]: "# Plan\nbase\n", "/w/Loose.md": "" });
    t.settings.update((s) => ({ ...s, nextFiles: [plan, "/w/Loose.md"] }));
    await t.open(plan);
    await t.settle();
    const hold = t.binding.changes.hold();
    t.files.files.delete(plan);
    t.files.put(at, onDisk);
    for (const batch of held) t.fire(...batch);
    t.registry.call("applyPathRemap", own.fromPath, own.toPath);
    t.binding.ownMoves.note(own.fromPath, own.toPath);
    await t.settle();
    expect(hold.release([own])).toBe(true);
    for (const batch of later) t.fire(...batch);
    await t.settle();
    expect([t.active(), t.content(), t.settings.get().nextFiles]).toEqual([at, onDisk, [at, "/w/Loose.md"]]);
    expect(t.toasts).toEqual([]);
  });

  it("forgets, at its new path, a document another program deleted in the moved folder before the move", async () => {
    const { hold } = await movedWhileHeld((t) => {
      t.settings.update((s) => ({ ...s, nextFiles: [plan, "/w/Loose.md"] }));
      t.files.files.delete(plan);
      t.removed(plan);
    });
    expect(hold.release([move])).toBe(true);
    await t.settle();
    expect([t.active(), t.settings.get().nextFiles]).toEqual([null, ["/w/Loose.md"]]);
  });
});
