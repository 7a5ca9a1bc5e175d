// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import type { ResourceGhost } from "../../../src/model/appState";
import type { DocumentMetadata, Resource } from "../../../src/model/documents";
import { LOCATE_FAILED, locatePlaceholder, type LocateDeps } from "../../../src/app/dataWork";
import type { LocatedTarget } from "../../../src/model/transfer";

const created = new Date("2026-03-01T10:00:00Z");
const DOC = "/Imported/Velmar/Notes.md";
const ghostOf = (resourceId: string, kind: ResourceGhost["kind"] = "file", documentPath = DOC): ResourceGhost => ({
  id: `resource:${encodeURIComponent(documentPath)}:${resourceId}`,
  documentPath,
  resourceId,
  originalPath: `/old/${resourceId}`,
  kind,
  title: "Brief",
  reason: "excluded_from_transfer",
});
const stored = (id: string, type: Resource["type"] = "file"): Resource => ({ id, type, title: "Brief", url: `/old/${id}`, createdAt: created, noteId: "n1" });
// The panel's view of a stored Resource: the placeholder's mark laid on it.
const viewed = (ghost: ResourceGhost, resource = stored(ghost.resourceId)): Resource => ({
  ...resource,
  ghost: { schemaVersion: 1, id: ghost.id, kind: ghost.kind, originalPath: ghost.originalPath, title: ghost.title, reason: ghost.reason },
});

function world(options: { ghosts: ResourceGhost[]; resources: Resource[]; picked?: LocatedTarget | null; saveFails?: boolean }) {
  let ghosts = options.ghosts;
  let metadata: DocumentMetadata = { notes: [], tasks: [], resources: options.resources };
  const toasts: string[] = [];
  const deps: LocateDeps = {
    pick: vi.fn(async () => (options.picked === undefined ? { path: "/home/me/Brief.pdf", directory: false } : options.picked)),
    ghosts: () => ghosts,
    setGhosts: (next) => (ghosts = next),
    updateDocumentNow: vi.fn(async (path: string, change: (m: DocumentMetadata) => DocumentMetadata) => {
      expect(path).toBe(DOC);
      metadata = change(metadata);
    }),
    saveAppState: vi.fn(async () => {
      if (options.saveFails) throw new Error("disk full");
    }),
    showErrorToast: (text) => toasts.push(text),
  };
  return { deps, toasts, ghosts: () => ghosts, metadata: () => metadata };
}

describe("locating an imported placeholder", () => {
  let errors: MockInstance<typeof console.error>;
  beforeEach(() => (errors = vi.spyOn(console, "error").mockImplementation(() => undefined)));
  afterEach(() => errors.mockRestore());

  it.each([
    { name: "a file", kind: "file" as const, picked: { path: "/home/me/Brief.pdf", directory: false }, type: "file" },
    { name: "a folder", kind: "folder" as const, picked: { path: "/home/me/Shots", directory: true }, type: "folder" },
    { name: "an app", kind: "app" as const, picked: { path: "/opt/Tool.app", directory: false }, type: "app" },
  ])("reconnects $name: the document points at it, written before the placeholder leaves", async ({ kind, picked, type }) => {
    const mine = ghostOf("r1", kind);
    const elsewhere = ghostOf("r1", "file", "/Imported/Velmar/Other.md");
    const w = world({ ghosts: [mine, elsewhere], resources: [stored("r1"), stored("r2")], picked });
    expect(await locatePlaceholder(w.deps, DOC, viewed(mine))).toBe(true);
    expect(w.deps.pick).toHaveBeenCalledWith(kind === "folder");
    expect(w.metadata().resources).toEqual([{ ...stored("r1"), type, url: picked.path }, stored("r2")]);
    expect(w.ghosts()).toEqual([elsewhere]);
    expect(vi.mocked(w.deps.updateDocumentNow).mock.invocationCallOrder[0]).toBeLessThan(vi.mocked(w.deps.saveAppState).mock.invocationCallOrder[0]);
    expect(w.toasts).toEqual([]);
  });

  it("does nothing when the chooser is cancelled", async () => {
    const mine = ghostOf("r1");
    const w = world({ ghosts: [mine], resources: [stored("r1")], picked: null });
    expect(await locatePlaceholder(w.deps, DOC, viewed(mine))).toBe(false);
    expect(w.deps.updateDocumentNow).not.toHaveBeenCalled();
    expect(w.ghosts()).toEqual([mine]);
    expect(w.toasts).toEqual([]);
  });

  it.each([
    { name: "two placeholders for the Resource", ghosts: [ghostOf("r1"), { ...ghostOf("r1"), id: "copy" }], resources: [stored("r1")], written: false },
    { name: "no placeholder any more", ghosts: [], resources: [stored("r1")], written: false },
    { name: "the Resource's id twice in the document", ghosts: [ghostOf("r1")], resources: [stored("r1"), stored("r1")], written: false },
    { name: "the Resource gone from the document", ghosts: [ghostOf("r1")], resources: [], written: false },
    { name: "the app state not saved", ghosts: [ghostOf("r1")], resources: [stored("r1")], written: true, saveFails: true },
  ])("keeps the placeholder with $name", async ({ ghosts, resources, written, saveFails }) => {
    const w = world({ ghosts, resources, saveFails });
    expect(await locatePlaceholder(w.deps, DOC, viewed(ghostOf("r1")))).toBe(false);
    expect(w.ghosts()).toEqual(ghosts);
    expect(w.toasts).toEqual([LOCATE_FAILED]);
    expect(w.metadata().resources === resources).toBe(!written);
  });

  it("names the Resource and the counts it found", async () => {
    const twice = world({ ghosts: [ghostOf("r1")], resources: [stored("r1"), stored("r1")] });
    await locatePlaceholder(twice.deps, DOC, viewed(ghostOf("r1")));
    const none = world({ ghosts: [], resources: [stored("r1")] });
    await locatePlaceholder(none.deps, DOC, viewed(ghostOf("r1")));
    expect(errors.mock.calls.map((call) => (call[1] as Error).message)).toEqual([
      "Expected one Resource named Brief, found 2.",
      "Expected one Needs sync placeholder for Brief, found 0.",
    ]);
  });
});
