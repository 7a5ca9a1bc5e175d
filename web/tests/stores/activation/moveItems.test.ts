// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentSet, moveItemBetweenDocuments, planItemMove, type DocumentData } from "../../../src/stores/activation";
import { DocumentStore, OpenDocumentCoordinator } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { emptyMetadata } from "../../../src/model/documents/metadata";
import { NativeClientError } from "../../../src/platform/native";
import { MemoryFiles } from "../documentStore/memoryFiles";

const at = new Date("2026-01-02T03:04:05.000Z");
const meta = (extra: Partial<DocumentData> = {}): DocumentData => ({ ...emptyMetadata(), filePath: "/x.md", ...extra });
const task = (id: string, extra = {}) => ({ id, title: id, completed: false, createdAt: at, ...extra });
const note = (id: string, extra = {}) => ({ id, content: id, createdAt: at, ...extra });
const resource = (id: string, extra = {}) => ({ id, type: "website" as const, title: id, url: `https://${id}.example/`, createdAt: at, ...extra });

describe("planning a move", () => {
  it("keeps the section and group only where the target has them", () => {
    const source = meta({ tasks: [task("t", { sectionId: "s1", groupId: "g1" })] as never });
    const keeps = planItemMove("task", source, meta({ taskSections: [{ id: "s1", name: "S" }] as never, tasks: [task("x")] as never }), "t");
    expect(keeps.target.tasks.map((t) => [t.id, t.sectionId, t.groupId])).toEqual([["x", undefined, undefined], ["t", "s1", undefined]]);
    expect(keeps.source.tasks).toEqual([]);
    const placedFirst = planItemMove("task", source, meta({ tasks: [task("x")] as never }), "t", { index: 0, groupId: "g9" });
    expect(placedFirst.target.tasks.map((t) => [t.id, t.sectionId, t.groupId])).toEqual([["t", undefined, "g9"], ["x", undefined, undefined]]);
  });

  it("moves a resource with its note and drops a second auto-load", () => {
    const source = meta({ resources: [resource("r", { noteId: "n", autoLoad: true })] as never, notes: [note("n")] as never });
    const target = meta({ resources: [resource("auto", { autoLoad: true })] as never });
    const { source: from, target: to } = planItemMove("resource", source, target, "r");
    expect(from).toMatchObject({ resources: [], notes: [] });
    expect(to.notes.map((n) => n.id)).toEqual(["n"]);
    expect(to.resources.map((r) => [r.id, r.autoLoad])).toEqual([["auto", true], ["r", undefined]]);
  });

  it.each([
    ["a deleted task", "task", meta({ tasks: [task("t", { deleted: true })] as never }), "Task no longer exists in the source document."],
    ["a missing note", "note", meta(), "Note no longer exists in the source document."],
    ["a note with linked resources", "note", meta({ notes: [note("t")] as never, resources: [resource("r", { noteId: "t" })] as never }), "A note with linked resources can't be moved on its own."],
  ] as const)("refuses %s", (_, kind, source, message) => {
    expect(() => planItemMove(kind, source, meta(), "t")).toThrow(message);
  });
});

describe("moving between files", () => {
  let files: MemoryFiles;
  let set: DocumentSet;

  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    files = new MemoryFiles();
    const store = new DocumentStore(files, documentCodec);
    set = new DocumentSet({
      store, coordinator: new OpenDocumentCoordinator(store), showErrorToast: () => undefined, forgetFile: () => undefined,
      handleExternalDocumentChange: () => undefined,
    });
    files.put("/lib/from.md", "---\ntasks:\n  - id: t1\n    title: Call\n    completed: false\n    createdAt: 2026-01-02T03:04:05.000Z\n---\nFrom");
    files.put("/lib/to.md", "To");
  });
  afterEach(() => vi.useRealTimers());

  it("saves the target, then the source", async () => {
    await moveItemBetweenDocuments(set, "task", "/lib/from.md", "/lib/to.md", "t1");
    expect(files.writes().map((w) => w.slice(6))).toEqual(["/lib/to.md", "/lib/from.md"]);
    expect(files.text("/lib/to.md")).toContain("id: t1");
    expect(files.text("/lib/from.md")).not.toContain("t1");
  });

  it("puts the target back when the source cannot be saved", async () => {
    files.failures.set("write /lib/from.md", new NativeClientError("access_denied", "Access to the path was denied."));
    await expect(moveItemBetweenDocuments(set, "task", "/lib/from.md", "/lib/to.md", "t1")).rejects.toMatchObject({ code: "access_denied" });
    expect(files.text("/lib/to.md")).not.toContain("t1");
    expect(files.text("/lib/from.md")).toContain("id: t1");
  });

  it("says so when the target cannot be put back either", async () => {
    const denied = new NativeClientError("access_denied", "Access to the path was denied.");
    const write = files.write.bind(files);
    files.write = async (path, contents, revision) => {
      if (path !== "/lib/from.md") return write(path, contents, revision);
      files.failures.set("write /lib/to.md", denied);
      throw denied;
    };
    await expect(moveItemBetweenDocuments(set, "task", "/lib/from.md", "/lib/to.md", "t1")).rejects.toThrow(
      "Task move failed and one or more repository rollbacks also failed.",
    );
  });
});
