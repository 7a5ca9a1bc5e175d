// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  countBodyReferences, isTolerableIssue, normalizeRemaps, reconcileMarkerScan, remapAppState, remapDocumentResources, validScannedLocations,
  type ReconciliationNotice,
} from "../../../src/model/projectLayout";

describe("path remaps", () => {
  it("moves paths at or under the source and leaves look-alikes", () => {
    const state = remapAppState(
      { activeFile: "/a/b/x.md", recentFiles: ["/a/b/x.md", "/c/x.md", "/a/bb/x.md"], fileTree: [{ path: "/a/b", children: [{ path: "/a/b/x.md" }] }] },
      [{ fromPath: "/a/b", toPath: "/c" }],
    );
    expect(state.activeFile).toBe("/c/x.md");
    // Two entries became one document: the list keeps it once.
    expect(state.recentFiles).toEqual(["/c/x.md", "/a/bb/x.md"]);
    expect(state.fileTree).toEqual([{ path: "/c", children: [{ path: "/c/x.md" }] }]);
  });

  it("takes the longest source first and remaps keys, boards, planner days and the layout", () => {
    const remaps = [
      { fromPath: "/l/P", toPath: "/l/Q" },
      { fromPath: "/l/P/F", toPath: "/l/R/F" },
    ];
    const state = remapAppState(
      {
        folderColors: { "/l/P/F": "red" },
        boards: [{ id: "b", columns: [{ filePaths: ["/l/P/F/a.md"], taskRefs: [{ taskId: "t", filePath: "/l/P/a.md" }], cardOrder: [] }] }],
        plannerAssignments: [{ day: "Monday", filePaths: ["/l/P/F/a.md"], plannerTasks: [] }],
        projectLayout: { projects: [{ id: "p", folderPath: "/l/P", links: { folderPaths: ["/l/P/F"], filePaths: [] } }], fileGroups: [{ id: "f", folderPath: "/l/P/F", filePaths: [] }] },
      },
      remaps,
    );
    expect(state.folderColors).toEqual({ "/l/R/F": "red" });
    expect((state.boards as any)[0].columns[0]).toMatchObject({ filePaths: ["/l/R/F/a.md"], taskRefs: [{ taskId: "t", filePath: "/l/Q/a.md" }] });
    expect((state.plannerAssignments as any)[0].filePaths).toEqual(["/l/R/F/a.md"]);
    expect((state.projectLayout as any).projects[0]).toMatchObject({ folderPath: "/l/Q", links: { folderPaths: ["/l/R/F"] } });
    expect((state.projectLayout as any).fileGroups[0].folderPath).toBe("/l/R/F");
  });

  // What a moved Folder's notes are still named by once the change is committed; the rest of the record is left alone.
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ["the Inbox order, its links and the Backlog order", { inboxOrder: ["/x.md", "/l/F/a.md"], inboxLinks: ["/l/F/a.md"], backlogOrder: ["/l/F/a.md"] },
      { inboxOrder: ["/x.md", "/l/P/F/a.md"], inboxLinks: ["/l/P/F/a.md"], backlogOrder: ["/l/P/F/a.md"] }],
    ["the files a Project lists below its Folders", { projectFilesBelow: ["/l/F/a.md", "/y.md"] }, { projectFilesBelow: ["/l/P/F/a.md", "/y.md"] }],
    ["snoozes", { inboxSnoozes: { "/l/F/a.md": 5, "/z.md": 1 } }, { inboxSnoozes: { "/l/P/F/a.md": 5, "/z.md": 1 } }],
    ["alarms, with the sound of new alarms kept", { fileAlarms: { sound: "bell", alarms: { "/l/F/a.md": { at: 5 }, "/z.md": { at: 1 } } } },
      { fileAlarms: { sound: "bell", alarms: { "/l/P/F/a.md": { at: 5 }, "/z.md": { at: 1 } } } }],
    ["links that load a document", { autoLoadFileLinks: [{ key: "k", filePath: "/l/F/a.md" }, { key: "j", filePath: "/y.md" }] },
      { autoLoadFileLinks: [{ key: "k", filePath: "/l/P/F/a.md" }, { key: "j", filePath: "/y.md" }] }],
  ])("moves %s with the Folder", (_, record, moved) => {
    expect(remapAppState({ ...record, theme: "dark" }, [{ fromPath: "/l/F", toPath: "/l/P/F" }])).toEqual({ ...moved, theme: "dark" });
  });

  it.each([
    ["an empty side", [{ fromPath: "", toPath: "/x" }], "Project-layout path remaps require non-empty source and destination paths."],
    ["two destinations", [{ fromPath: "/a", toPath: "/b" }, { fromPath: "/a", toPath: "/c" }], "Project-layout path has conflicting destinations: /a"],
  ])("refuses %s", (_, remaps, message) => {
    expect(() => normalizeRemaps(remaps)).toThrow(message);
  });

  it("ignores a remap onto itself and keeps Date values", () => {
    const createdAt = new Date(0);
    const record = { fileGroups: [{ id: "f", folderPath: "/a", createdAt, filePaths: [] }] };
    expect(normalizeRemaps([{ fromPath: "/a", toPath: "/a" }])).toEqual([]);
    expect((remapAppState(record, [{ fromPath: "/a", toPath: "/b" }]).fileGroups[0] as any).createdAt).toBe(createdAt);
  });
});

describe("document Resources and body references", () => {
  const doc = (url: string, body: string) => `---\nresources:\n  - id: r1\n    type: file\n    title: Chart\n    url: ${url}\n    createdAt: 2026-01-01T00:00:00.000Z\n---\n${body}`;

  it.each([
    ["a hyphenated neighbour is another path", "see /a/b-old/note.md", 0],
    ["a path in parentheses is a reference", "see (/a/b/note.md)", 1],
    ["the bare folder at the end", "in /a/b", 1],
    ["a longer name is not", "in /a/bc/x", 0],
  ])("%s", (_, body, count) => {
    expect(countBodyReferences(body, ["/a/b"])).toBe(count);
  });

  it("moves a file Resource and never rewrites the body", () => {
    const body = "Plan at /a/b/x.md stays.\n";
    const result = remapDocumentResources(doc("/a/b/chart.pdf", body), [{ fromPath: "/a/b", toPath: "/c" }]);
    expect(result.changed).toBe(true);
    expect(result.text).toContain("url: /c/chart.pdf");
    expect(result.text.endsWith(body)).toBe(true);
    expect(result).toMatchObject({ bodyReferenceCount: 1, bodyHasOldPathReferences: true });
  });

  it.each([
    ["a note without front matter naming a moved path", "Plan at /a/b/x.md and (/a/b).\n", false, 2],
    ["a note without front matter naming none", "Plan at /a/bc/x.md.\n", false, 0],
    ["a Resource whose path the front matter spells with an escape", doc(`"/a/\\x62/chart.pdf"`, "body\n"), true, 0],
    ["a Resource under a moved path beside a body naming none", doc("/a/b/chart.pdf", "body\n"), true, 0],
  ])("reads %s", (_, text, changed, count) => {
    const result = remapDocumentResources(text, [{ fromPath: "/a/b", toPath: "/c" }]);
    expect(result).toMatchObject({ changed, bodyReferenceCount: count, bodyHasOldPathReferences: count > 0 });
    if (changed) expect(result.text).toContain("url: /c/chart.pdf");
    else expect(result.text).toBe(text);
  });

  it("leaves a document with malformed front matter as it is", () => {
    const text = "---\nresources: [\n---\nbody /a/b\n";
    expect(remapDocumentResources(text, [{ fromPath: "/a/b", toPath: "/c" }])).toMatchObject({ text, changed: false });
  });
});

describe("marker findings", () => {
  const known = { projectIds: new Set(["p"]), folderIds: new Set(["f"]) };
  it.each([
    [{ code: "invalid_nesting", id: "new", markerPath: "/l/x/.velmar-group.json" }, true],
    [{ code: "wrong_suffix", id: "f", markerPath: "/l/x/.velmar-group.json" }, false],
    [{ code: "wrong_suffix", id: "p", markerPath: "/l/x/.velmar-project.json" }, false],
    [{ code: "duplicate_identity", id: "new", markerPath: "/l/x/.velmar-group.json" }, false],
    [{ code: "invalid_nesting", markerPath: "/l/x/.velmar-group.json" }, false],
  ])("tolerates %o: %s", (issue, tolerable) => {
    expect(isTolerableIssue(issue, known)).toBe(tolerable);
  });

  it("drops duplicated and misplaced scanned entries with a notice each", () => {
    const notices: ReconciliationNotice[] = [];
    const valid = validScannedLocations(
      "Project",
      [
        { id: "a", folderPath: "/l/A -- Project" },
        { id: "a", folderPath: "/l/B -- Project" },
        { id: "c", folderPath: "/l/C" },
        { id: "d", folderPath: "/l/D -- Project" },
      ],
      "/l",
      new Set(),
      notices,
    );
    expect([...valid.keys()]).toEqual(["d"]);
    expect(notices.map((n) => n.message)).toEqual([
      "Project identity “a” appears in more than one valid marker location and was not adopted.",
      "Project identity “c” has an invalid scanned folder location and was not adopted.",
    ]);
  });
});

describe("start-up reconciliation", () => {
  const data = {
    activeFile: "/l/A -- Project/x.md",
    projects: [{ id: "p", name: "A", folderPath: "/l/A -- Project" }],
    fileGroups: [{ id: "f", name: "N", folderPath: "/l/A -- Project/N -- Folder", projectId: "p", filePaths: ["/l/A -- Project/N -- Folder/y.md"] }],
    projectLayout: {
      migrationStatus: "organized",
      projects: [{ id: "p", name: "A", folderPath: "/l/A -- Project" }],
      fileGroups: [{ id: "f", name: "N", folderPath: "/l/A -- Project/N -- Folder", projectId: "p", filePaths: [] }],
      disconnectedGroups: [],
    },
  };
  const scan = (projectPath: string, extra: object = {}) => ({
    rootPath: "/l",
    rootEntryToken: "t",
    projects: [{ id: "p", folderPath: projectPath, entryToken: "tp" }],
    groups: [{ id: "f", folderPath: `${projectPath}/N -- Folder`, projectId: "p", entryToken: "tf" }],
    issues: [],
    ...extra,
  });

  it("follows a Project renamed outside the app, with everything inside it", () => {
    const found = reconcileMarkerScan(scan("/l/B -- Project"), data, "/l");
    expect(found.conflicts).toEqual([]);
    expect(found.notices.map((n) => n.message)).toEqual(["Project “A” was found in its new folder and is now named “B”."]);
    expect(found.nextData).toMatchObject({
      activeFile: "/l/B -- Project/x.md",
      projects: [{ name: "B", folderPath: "/l/B -- Project" }],
      fileGroups: [{ folderPath: "/l/B -- Project/N -- Folder", filePaths: ["/l/B -- Project/N -- Folder/y.md"] }],
    });
  });

  it("changes nothing when every marker is where it was saved", () => {
    expect(reconcileMarkerScan(scan("/l/A -- Project"), data, "/l")).toMatchObject({ conflicts: [], nextData: null });
  });

  it.each([
    ["a missing marker", { projects: [] }],
    ["a blocking issue", { issues: [{ code: "duplicate_identity", id: "p", markerPath: "/l/Z/.velmar-project.json" }] }],
    ["a malformed answer", { projects: "none" }],
  ])("makes %s a conflict and adopts nothing", (_, extra) => {
    const found = reconcileMarkerScan(scan("/l/B -- Project", extra), data, "/l");
    expect(found.conflicts.length).toBeGreaterThan(0);
    expect(found.nextData).toBeNull();
  });

  // A saved state with a disconnected Folder D beside Project A, and the scan that finds everything in place.
  const withDisconnected = (layout: { projects?: object[]; fileGroups?: object[]; disconnectedGroups?: object[] } = {}) => ({
    ...data,
    projectLayout: {
      ...data.projectLayout,
      disconnectedGroups: [{ id: "d", name: "D", folderPath: "/l/D -- Folder", projectId: null, filePaths: [] }],
      ...layout,
    },
  });
  const inPlace = { ...scan("/l/A -- Project"), groups: [...scan("/l/A -- Project").groups, { id: "d", folderPath: "/l/D -- Folder", projectId: null }] };

  it.each<[string, Record<string, unknown>, object, string]>([
    [
      "a saved Project at the library root",
      withDisconnected({ projects: [{ id: "p", name: "A", folderPath: "/l" }] }),
      inPlace,
      "Saved Project “A” points to the library root or an ancestor. Its marker location was not adopted because that would move unrelated file references.",
    ],
    [
      "a saved Folder at an ancestor of the library",
      withDisconnected({ disconnectedGroups: [{ id: "d", name: "D", folderPath: "/", projectId: null, filePaths: [] }] }),
      inPlace,
      "Saved Folder “D” points to the library root or an ancestor. Its marker location was not adopted because that would move unrelated file references.",
    ],
    [
      "a Project identity saved twice",
      withDisconnected({ projects: [{ id: "p", name: "A", folderPath: "/l/A -- Project" }, { id: "p", name: "A2", folderPath: "/l/A2 -- Project" }] }),
      inPlace,
      "Saved Project identity “p” appears more than once and was not reconciled.",
    ],
    [
      "a Folder identity saved both connected and disconnected",
      withDisconnected({ disconnectedGroups: [{ id: "f", name: "N", folderPath: "/l/N -- Folder", projectId: null, filePaths: [] }] }),
      { ...scan("/l/A -- Project"), groups: [...scan("/l/A -- Project").groups, { id: "f", folderPath: "/l/N -- Folder", projectId: null }] },
      "Saved Folder identity “f” appears more than once and was not reconciled.",
    ],
    [
      "a Folder moved into a Project the layout does not know",
      withDisconnected(),
      {
        ...inPlace,
        projects: [...inPlace.projects, { id: "z", folderPath: "/l/Z -- Project" }],
        groups: [{ id: "f", folderPath: "/l/Z -- Project/N -- Folder", projectId: "z" }, inPlace.groups[1]!],
      },
      "Folder “N” is inside an unknown Project marker and was left unchanged.",
    ],
    [
      "a Folder moved into a plain folder",
      withDisconnected(),
      { ...inPlace, groups: [{ id: "f", folderPath: "/l/plain/N -- Folder", projectId: "p" }, inPlace.groups[1]!] },
      "Folder “N” is inside an unknown Project marker and was left unchanged.",
    ],
    [
      "a disconnected Folder moved into a Project",
      withDisconnected(),
      { ...inPlace, groups: [inPlace.groups[0]!, { id: "d", folderPath: "/l/A -- Project/D -- Folder", projectId: null }] },
      "Disconnected Folder “D” was found inside a Project and was left unchanged for repair.",
    ],
  ])("sends %s to repair with its own text", (_, saved, found, text) => {
    const result = reconcileMarkerScan(found, saved, "/l");
    expect(result.conflicts).toContain(text);
    expect(result.nextData).toBeNull();
  });

  it("follows a disconnected Folder to another place at the library's top and keeps it disconnected", () => {
    const result = reconcileMarkerScan(
      { ...inPlace, groups: [inPlace.groups[0]!, { id: "d", folderPath: "/l/E -- Folder", projectId: null }] },
      withDisconnected(),
      "/l",
    );
    expect(result.conflicts).toEqual([]);
    expect(result.notices.map((n) => n.message)).toEqual(["Folder “D” was found in its new folder and is now named “E”. It remains disconnected."]);
    expect(result.nextData).toMatchObject({ projectLayout: { disconnectedGroups: [{ id: "d", name: "E", folderPath: "/l/E -- Folder", projectId: null }] } });
  });
});
