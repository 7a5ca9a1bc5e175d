// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { toolExecutor, type ExecuteOptions, type ResourceFolderEntry } from "../../../src/stores/automation";
import { archiveName } from "../../../src/stores/automation/archiveTools";
import type { Note, Resource, Task } from "../../../src/model/documents";
import { FakeWorkspace } from "./fakeService";
import { failure } from "./failure";

const DOC = "/home/me/Velmar/Plan.md";
const NOW = Date.UTC(2026, 2, 4, 9, 15);
const UUID = "0b6f3c1e-4d2a-4f6b-9c3d-2e1f0a9b8c7d";

let workspace: FakeWorkspace;
let ids: string[];
const options = (extra: ExecuteOptions = {}): ExecuteOptions => ({ now: () => NOW, idFactory: () => ids.shift() ?? "id-spare", ...extra });
const note = (id: string, extra: Partial<Note> = {}): Note => ({ id, title: id, content: "", createdAt: new Date(NOW - 1), ...extra });
const task = (id: string, extra: Partial<Task> = {}): Task => ({ id, content: id, completed: false, createdAt: new Date(NOW - 1), ...extra });


beforeEach(() => {
  workspace = new FakeWorkspace();
  ids = ["n-new"];
});

describe("the guard", () => {
  const aborted = new AbortController();
  aborted.abort();
  it.each<[string, () => ExecuteOptions, string, string]>([
    ["automation is off", () => (workspace.enabled = false, {}), "disabled", "Velmar MCP is disabled."],
    ["the request was cancelled", () => ({ signal: aborted.signal }), "cancelled", "The MCP request was cancelled."],
    ["the chat run ended", () => ({ isActive: () => false }), "cancelled", "The originating AI request ended. Nothing more may be changed."],
    ["the deadline passed", () => ({ deadline: NOW }), "deadline_exceeded", "The MCP request deadline has expired."],
    ["the deadline is not a number", () => ({ deadline: Number.NaN }), "deadline_exceeded", "The MCP request deadline has expired."],
  ])("stops a call when %s", async (_name, setup, code, message) => {
    workspace.put(DOC);
    expect(await failure(toolExecutor(workspace.service()).execute("velmar_read_document", { path: DOC }, options(setup())))).toEqual({ code, message });
  });

  it("stops a call whose chat run ends while the document is read", async () => {
    const doc = workspace.put(DOC, "body");
    let active = true;
    const service = workspace.service({
      readDocument: async (path, ctx) => {
        active = false;
        ctx.check();
        return workspace.docs.get(path)!;
      },
    });
    const answer = await failure(toolExecutor(service).execute("velmar_list_notes", { path: DOC }, options({ isActive: () => active })));
    expect(answer.code).toBe("cancelled");
    expect(workspace.docs.get(DOC)).toBe(doc);
  });

  it("names an unknown tool", async () => {
    expect(await failure(toolExecutor(workspace.service()).execute("velmar_format_disk", {}, options()))).toEqual({
      code: "unknown_tool", message: "Unknown MCP tool: velmar_format_disk",
    });
  });
});

describe("documents and items", () => {
  it("shows a note's stored title as its content, older content as legacyContent, and leaves out deleted items", async () => {
    workspace.put(DOC, "Body", { notes: [note("a", { title: "Call", content: "old text" }), note("b", { deleted: true })] });
    const view = (await toolExecutor(workspace.service()).execute("velmar_read_document", { path: DOC }, options())) as Record<string, unknown>;
    expect(view.notes).toEqual([expect.objectContaining({ id: "a", content: "Call", legacyContent: "old text" })]);
    expect(view).toEqual(expect.objectContaining({ body: "Body", noteSections: [], editorSections: [], todoDone: false }));
    const all = (await toolExecutor(workspace.service()).execute("velmar_list_notes", { path: DOC, includeDeleted: true }, options())) as { notes: unknown[] };
    expect(all.notes).toHaveLength(2);
  });

  it("replaces the body on the version read and keeps the metadata", async () => {
    const doc = workspace.put(DOC, "old", { tasks: [task("t")] });
    await toolExecutor(workspace.service()).execute("velmar_update_document", { path: DOC, expectedVersion: doc.version, body: "new" }, options());
    expect(workspace.docs.get(DOC)).toEqual(expect.objectContaining({ body: "new", metadata: expect.objectContaining({ tasks: [task("t")] }) }));
    expect((await failure(toolExecutor(workspace.service()).execute("velmar_update_document", { path: DOC, expectedVersion: doc.version, body: "x" }, options()))).code)
      .toBe("version_conflict");
  });

  it("adds a note with its whole text in the title and a fresh id", async () => {
    workspace.put(DOC, "", { notes: [note("taken")], noteSections: [{ id: "s1", name: "Ideas" }] });
    ids = ["taken", "n-new"];
    const answer = (await toolExecutor(workspace.service()).execute("velmar_add_note", { path: DOC, title: "Call", content: "the printer", sectionId: "s1" }, options())) as Record<string, unknown>;
    expect(answer.changedNoteId).toBe("n-new");
    expect(workspace.docs.get(DOC)!.metadata.notes[1]).toEqual({ id: "n-new", title: "Call\n\nthe printer", content: "", createdAt: new Date(NOW), sectionId: "s1" });
  });

  it.each([
    ["a section that does not exist", { sectionId: "nope" }, ["n-new"], { code: "section_not_found", message: "The section nope does not exist in this document." }],
    ["no free id in 100 draws", {}, Array<string>(100).fill("taken"), { code: "id_collision", message: "Could not allocate a unique item ID." }],
  ])("refuses a note with %s and leaves the document alone", async (_name, extra, draws, expected) => {
    const doc = workspace.put(DOC, "", { notes: [note("taken")] });
    ids = [...draws];
    expect(await failure(toolExecutor(workspace.service()).execute("velmar_add_note", { path: DOC, title: "x", ...extra }, options()))).toEqual(expected);
    expect(workspace.docs.get(DOC)).toBe(doc);
  });

  it("moves a note to the trash without touching its text, and restores it out of a vanished section", async () => {
    const doc = workspace.put(DOC, "", { notes: [note("a", { title: "Keep me", sectionId: "gone" })] });
    const run = (version: string, patch: object) =>
      toolExecutor(workspace.service()).execute("velmar_update_note", { path: DOC, expectedVersion: version, noteId: "a", patch }, options());
    await run(doc.version, { deleted: true });
    const trashed = workspace.docs.get(DOC)!;
    expect(trashed.metadata.notes[0]).toEqual(expect.objectContaining({ title: "Keep me", deleted: true, deletedAt: new Date(NOW) }));
    await run(trashed.version, { deleted: false });
    const restored = workspace.docs.get(DOC)!.metadata.notes[0]!;
    expect(restored).toEqual(expect.objectContaining({ title: "Keep me" }));
    expect(restored).not.toHaveProperty("deleted");
    expect(restored).not.toHaveProperty("sectionId");
  });

  it("marks a task done with the time, and reopening removes it", async () => {
    const doc = workspace.put(DOC, "", { tasks: [task("t")] });
    const run = (version: string, patch: object) =>
      toolExecutor(workspace.service()).execute("velmar_update_task", { path: DOC, expectedVersion: version, taskId: "t", patch }, options());
    await run(doc.version, { completed: true });
    const done = workspace.docs.get(DOC)!;
    expect(done.metadata.tasks[0]).toEqual(expect.objectContaining({ completed: true, completedAt: new Date(NOW) }));
    await run(done.version, { completed: false });
    expect(workspace.docs.get(DOC)!.metadata.tasks[0]).not.toHaveProperty("completedAt");
    expect((await failure(toolExecutor(workspace.service()).execute("velmar_update_task", { path: DOC, expectedVersion: workspace.docs.get(DOC)!.version, taskId: "x", patch: { completed: true } }, options()))))
      .toEqual({ code: "task_not_found", message: "The task no longer exists in this document." });
  });
});

describe("creative tools", () => {
  it.each([
    ["velmar_generate_image", { ownerPath: DOC, title: "T", prompt: "A fox" }, "Canvas image generation is unavailable."],
    ["velmar_read_narration", { ownerPath: DOC, audioId: UUID }, "Narration access is unavailable."],
    ["velmar_list_designs", { ownerPath: DOC }, "Design tools are unavailable."],
    ["velmar_patch_structured_canvas", { ownerPath: DOC, designId: UUID, expectedVersion: "v", patches: [{ kind: "step", id: "s", field: "cues" }] }, "Canvas tools are unavailable."],
  ])("answers %s as unsupported when the build lacks it", async (tool, args, message) => {
    expect(await failure(toolExecutor(workspace.service()).execute(tool, args, options()))).toEqual({ code: "unsupported", message });
  });

  it("allows 40 simulated steps in all and refuses 41", async () => {
    const base = { ownerPath: DOC, designId: UUID, expectedVersion: "v" };
    const targets = Array.from({ length: 30 }, (_, i) => `t${i}`);
    const actions = (n: number) => Array.from({ length: n }, () => ({ kind: "activate", targetId: "b" }));
    const run = (n: number) => failure(toolExecutor(workspace.service()).execute("velmar_simulate_structured_canvas", { ...base, targetIds: targets, actions: actions(n) }, options()));
    expect(await run(11)).toEqual({ code: "invalid_arguments", message: "Simulation accepts at most 40 combined actions." });
    expect((await run(10)).code).toBe("unsupported");
  });
});

describe("resource archives", () => {
  const folder = "/home/me/Velmar/Plan Resources";
  const web: Resource = { id: "w", type: "website", title: "Site", url: "https://example.org", createdAt: new Date(NOW) };
  const file: Resource = { id: "f", type: "file", title: "Logo", url: `${folder}/logo.png`, createdAt: new Date(NOW) };
  let calls: string[];
  let entry: ResourceFolderEntry;
  const archiveOps = () => ({
    resourceFolder: async () => entry,
    archiveResourceFiles: async (args: { paths: string[]; name: string }) => {
      calls.push(`create ${args.name}: ${args.paths.join(",")}`);
      return { path: `${folder}/Archives/a.zip`, bytes: 10, files: args.paths.map((p) => ({ path: p, entry: p.slice(folder.length + 1), bytes: 5 })) };
    },
    removeArchivedSources: async () => (calls.push("remove sources"), { keptFiles: [] }),
    discardArchive: async (_p: string, archive: string) => (calls.push(`discard ${archive}`), null),
  });
  beforeEach(() => {
    calls = [];
    entry = { folder, files: [{ path: "logo.png", bytes: 5 }], archives: [] };
  });

  it("with only a web resource archives nothing and only removes that resource", async () => {
    const doc = workspace.put(DOC, "", { resources: [web, file] });
    const answer = (await toolExecutor(workspace.service(archiveOps())).execute(
      "velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["w"] }, options(),
    )) as Record<string, unknown>;
    expect(calls).toEqual([]);
    expect(answer).toEqual(expect.objectContaining({ removedResourceIds: ["w"], archive: null }));
    expect(workspace.docs.get(DOC)!.metadata.resources.map((r) => r.id)).toEqual(["f"]);
  });

  it("archives a file resource under a dated name and drops it from the document", async () => {
    const doc = workspace.put(DOC, "", { resources: [file] });
    await toolExecutor(workspace.service(archiveOps())).execute("velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["f"], name: "  Logo   drafts " }, options());
    expect(calls).toEqual([`create ${archiveName("Logo drafts", new Date(NOW))}: ${folder}/logo.png`, "remove sources"]);
    expect(workspace.docs.get(DOC)!.metadata.resources).toEqual([]);
  });

  it("discards the archive when the document change fails", async () => {
    const doc = workspace.put(DOC, "", { resources: [file] });
    const service = workspace.service({ ...archiveOps(), mutateDocument: async () => { throw Object.assign(new Error("busy"), { code: "document_busy" }); } });
    expect((await failure(toolExecutor(service).execute("velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["f"] }, options()))).code).toBe("document_busy");
    expect(calls).toEqual([expect.stringMatching(/^create /), `discard ${folder}/Archives/a.zip`]);
  });

  it("refuses a file resource outside the Resources folder", async () => {
    const stray: Resource = { ...file, id: "s", url: "/home/me/elsewhere.png" };
    const doc = workspace.put(DOC, "", { resources: [stray] });
    expect(await failure(toolExecutor(workspace.service(archiveOps())).execute("velmar_archive_resources", { path: DOC, expectedVersion: doc.version, resourceIds: ["s"] }, options())))
      .toEqual({ code: "outside_resources_folder", message: "Logo is not inside this document's Resources folder, so it can't be archived." });
    expect(calls).toEqual([]);
  });

  it.each(["../secrets.txt", "./../x.png", "/home/me/.ssh/id_ed25519", "sub/../../x"])("refuses the path %s that leaves the Resources folder", async (path) => {
    const doc = workspace.put(DOC, "", { resources: [] });
    expect(await failure(toolExecutor(workspace.service(archiveOps())).execute("velmar_archive_resources", { path: DOC, expectedVersion: doc.version, paths: [path] }, options())))
      .toEqual({ code: "outside_resources_folder", message: `${path} is not inside this document's Resources folder, so it can't be archived.` });
    expect(calls).toEqual([]);
  });

  it("names the archive by local date and time, or 'Archive'", () => {
    const at = new Date(2026, 2, 4, 9, 5);
    expect(archiveName(undefined, at)).toBe("2026-03-04 0905 Archive");
    expect(archiveName(" Logo \n drafts", at)).toBe("2026-03-04 0905 Logo drafts");
  });
});
