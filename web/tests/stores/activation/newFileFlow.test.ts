// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  chooseAddMenuFileTarget, chooseNewFileTarget, createIconMigration, NO_FOLDER_FOR_FILE, NO_LIBRARY_FOLDER, placeNewDocument, type NewFileContext,
} from "../../../src/stores/activation";
import { DocumentStore } from "../../../src/stores/documentStore";
import { documentCodec } from "../../../src/model/documents";
import { MemoryFiles } from "../documentStore/memoryFiles";

describe("where the new-file command puts its prompt", () => {
  const folderTarget = { groupId: "g1", folder: "/w/Work", index: 3 };
  const base: NewFileContext = {
    leftSidebarShown: true, focusMode: false, fileManagerOpen: false, todayOpen: false, libraryFolder: "/w",
    projectFolder: () => null, folderTarget: () => null, ensureFolderDirectory: async (t) => `${t.folder}/made`,
    today: () => ({ day: "Monday", scope: { kind: "default" } }),
  };
  const project = (): string | null => "/w/Proj";
  it.each([
    ["a Project folder", { projectFolder: project }, { surface: "groups", folder: "/w/Proj" }],
    ["no Project folder while Today is open: the Folder", { todayOpen: true, projectFolder: project, folderTarget: () => folderTarget }, { surface: "groups", folder: "/w/Work/made", group: { id: "g1", index: 3 } }],
    ["a Folder target, its directory made sure", { folderTarget: () => folderTarget }, { surface: "groups", folder: "/w/Work/made", group: { id: "g1", index: 3 } }],
    ["neither: the file manager surface", {}, { surface: "files", folder: "/w" }],
    ["Today open: the Today surface with today's day", { todayOpen: true }, { surface: "today", folder: "/w", plannerDay: { day: "Monday", scope: { kind: "default" } } }],
    ["focus mode skips the sidebar", { focusMode: true, projectFolder: project }, { surface: "files", folder: "/w" }],
    ["an open file manager skips the sidebar", { fileManagerOpen: true, folderTarget: () => folderTarget }, { surface: "files", folder: "/w" }],
    ["a hidden sidebar skips it", { leftSidebarShown: false, projectFolder: project }, { surface: "files", folder: "/w" }],
    ["no library folder", { libraryFolder: null }, { error: NO_LIBRARY_FOLDER }],
    ["a Folder target even without a library folder", { libraryFolder: null, folderTarget: () => folderTarget }, { surface: "groups" }],
  ] as const)("%s", async (_name, context, expected) => {
    expect(await chooseNewFileTarget({ ...base, ...context } as NewFileContext)).toMatchObject(expected);
  });
});

describe("where a sidebar tab's New File puts its prompt", () => {
  const folderTarget = { groupId: "g1", folder: "/w/Work", index: 3 };
  const base = { libraryFolder: "/w", projectFolder: () => null, folderTarget: () => null, ensureFolderDirectory: async (t: typeof folderTarget) => `${t.folder}/made` };
  it.each([
    ["the tab's Project folder", { projectFolder: () => "/w/Proj", folderTarget: () => folderTarget }, { surface: "groups", folder: "/w/Proj" }],
    ["a Folder of the tab, its directory made sure", { folderTarget: () => folderTarget }, { surface: "groups", folder: "/w/Work/made", group: { id: "g1", index: 3 } }],
    ["no Folder: asks for one first, never the tree", {}, { error: NO_FOLDER_FOR_FILE, newFolder: true }],
    ["no library folder, whatever else there is", { libraryFolder: null, folderTarget: () => folderTarget }, { error: NO_LIBRARY_FOLDER }],
  ] as const)("%s", async (_name, context, expected) => {
    expect(await chooseAddMenuFileTarget({ ...base, ...context } as Parameters<typeof chooseAddMenuFileTarget>[0])).toEqual({ ...expected, ...("surface" in expected ? { fromShortcut: false } : {}) });
  });
});

describe("placing a created document", () => {
  const tree = [
    { name: "A.md", path: "/w/A.md", type: "file" },
    { name: "Sub", path: "/w/Sub", type: "folder", children: [{ name: "S.md", path: "/w/Sub/S.md", type: "file" }] },
    { name: "B.md", path: "/w/B.md", type: "file" },
  ];
  type Shape = string | [string, Shape[]];
  const paths = (nodes: unknown): Shape[] => (nodes as { path: string; children?: unknown }[]).map((n): Shape => (n.children ? [n.path, paths(n.children)] : n.path));
  it.each([
    ["after the given node", "/w/New.md", "/w/A.md", ["/w/A.md", "/w/New.md", ["/w/Sub", ["/w/Sub/S.md"]], "/w/B.md"]],
    ["at the end without one", "/w/New.md", undefined, ["/w/A.md", ["/w/Sub", ["/w/Sub/S.md"]], "/w/B.md", "/w/New.md"]],
    ["inside its folder", "/w/Sub/New.md", undefined, ["/w/A.md", ["/w/Sub", ["/w/Sub/S.md", "/w/Sub/New.md"]], "/w/B.md"]],
  ])("in the tree %s", (_name, path, afterNode, expected) => {
    const patch = placeNewDocument({ fileTree: tree }, { surface: "files", folder: "/w", fromShortcut: false, afterNode }, path, "/w");
    expect(paths(patch.fileTree)).toEqual(expected);
  });

  it("in the Folder at its index and at the end of Next, each once", () => {
    const data = { fileGroups: [{ id: "g1", filePaths: ["/w/A.md", "/w/B.md"] }, { id: "g2", filePaths: [] }], nextFiles: ["/w/A.md"] };
    const request = { surface: "groups" as const, folder: "/w", fromShortcut: true, group: { id: "g1", index: 1 }, addToNext: true };
    const patch = placeNewDocument(data, request, "/w/N.md", "/w");
    expect(patch).toEqual({ fileGroups: [{ id: "g1", filePaths: ["/w/A.md", "/w/N.md", "/w/B.md"] }, { id: "g2", filePaths: [] }], nextFiles: ["/w/A.md", "/w/N.md"] });
    expect(placeNewDocument({ ...data, ...patch }, request, "/w/N.md", "/w").nextFiles).toBeUndefined();
  });
});

describe("placing a created document on a planner day", () => {
  const days = (friday: string[] = []) =>
    ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"].map((day) => ({ day, filePaths: day === "Friday" ? friday : [], plannerTasks: [], boardColumns: [] }));
  const planner = (extra: Record<string, unknown> = {}) => ({
    plannerAssignments: days(["/w/A.md"]), weeklyPlannerData: {}, repeatingPlannerFiles: [{ filePath: "/w/R.md", day: "Friday" }],
    repeatingPlannerCollections: [], rolloverPlannerFiles: [], calendarMode: false, firstDay: "Monday", ...extra,
  });
  const request = (scope: unknown) => ({ surface: "today" as const, folder: "/w", fromShortcut: false, plannerDay: { day: "Friday", scope: scope as never } });
  const friday = (week: unknown) => (week as { day: string; filePaths: string[] }[]).find((day) => day.day === "Friday")!.filePaths;

  it("at the end of that day in the default plan", () => {
    const patch = placeNewDocument(planner(), request({ kind: "default" }), "/w/N.md", "/w");
    expect(friday(patch.plannerAssignments)).toEqual(["/w/A.md", "/w/N.md"]);
    expect(patch.weeklyPlannerData).toBeUndefined();
  });

  it("in a dated week not stored yet: the week is made from the repeating plan first", () => {
    const patch = placeNewDocument(planner({ calendarMode: true }), request({ kind: "week", weekKey: "2026-03-02" }), "/w/N.md", "/w");
    expect(friday((patch.weeklyPlannerData as Record<string, unknown>)["2026-03-02"])).toEqual(["/w/R.md", "/w/N.md"]);
    expect(patch.plannerAssignments).toBeUndefined();
  });

  it.each([
    ["already planned there", planner({ plannerAssignments: days(["/w/N.md"]) }), { kind: "default" }],
    ["the repeating plan, which is not edited by hand", planner(), { kind: "repeating" }],
  ])("nothing when %s", (_case, data, scope) => {
    expect(placeNewDocument(data, request(scope), "/w/N.md", "/w")).toEqual({});
  });
});

describe("legacy application icons in front matter", () => {
  const PNG = "data:image/png;base64,iVBORw0KGgo=";
  const TEXT = `---\nresources:\n  - id: r1\n    type: app\n    title: Editor\n    url: /usr/bin/editor\n    createdAt: 2026-01-01T00:00:00.000Z\n    iconDataUrl: "${PNG}"\n---\nBody\n`;
  let files: MemoryFiles;
  let store: DocumentStore;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    files = new MemoryFiles();
    store = new DocumentStore(files, documentCodec);
    files.put("/w/Apps.md", TEXT);
  });
  afterEach(() => vi.useRealTimers());

  function migration(storeIcon: (path: string, url: string) => Promise<void>) {
    const routed: string[] = [];
    const migrate = createIconMigration({ store, storeIcon, isValidIcon: () => true, routeError: (_error, path) => routed.push(path) });
    return { migrate, routed };
  }

  it("moves the icon to the cache and rewrites the document once without it", async () => {
    const stored: [string, string][] = [];
    const { migrate } = migration(async (path, url) => void stored.push([path, url]));
    const id = await store.load("/w/Apps.md");
    await migrate(id);
    expect(stored).toEqual([["/usr/bin/editor", PNG]]);
    expect(files.text("/w/Apps.md")).not.toContain("iconDataUrl");
    expect(files.text("/w/Apps.md")).toContain("url: /usr/bin/editor");
    await migrate(id);
    expect(files.writes("/w/Apps.md")).toHaveLength(1);
  });

  it("a failed cache write is routed, leaves the file alone and is tried again next time", async () => {
    const failing = vi.fn().mockRejectedValueOnce(new Error("disk full")).mockResolvedValue(undefined);
    const { migrate, routed } = migration(failing);
    const id = await store.load("/w/Apps.md");
    await migrate(id);
    expect(routed).toEqual(["/w/Apps.md"]);
    expect(console.error).toHaveBeenCalledWith("Failed to migrate file metadata:", expect.any(Error));
    expect(files.text("/w/Apps.md")).toBe(TEXT);
    await migrate(id);
    expect(files.text("/w/Apps.md")).not.toContain("iconDataUrl");
  });

  it("a document without stored icons is not touched", async () => {
    files.put("/w/Plain.md", "Body\n");
    const storeIcon = vi.fn();
    const { migrate } = migration(storeIcon);
    await migrate(await store.load("/w/Plain.md"));
    expect(storeIcon).not.toHaveBeenCalled();
    expect(files.writes()).toEqual([]);
  });
});

