// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeAppState } from "../../../src/model/appState";
import { reconcileMarkerScan } from "../../../src/model/projectLayout";
import { knownLayout, newLayoutMarkers, scanBlocks } from "../../../src/model/projectLayout/reconcile/newMarkers";
import { parseMarkerScan } from "../../../src/model/projectLayout/reconcile/markers";
import { reconcileMarkers } from "../../../src/app/layoutOperations/markerReconciler";

type Rec = Record<string, any>;

/** A decoded saved state: the library /l with Alpha and its Folder Notes, and a disconnected Folder Old. */
function saved(): Rec {
  const layout = {
    version: 1,
    migrationStatus: "organized",
    projects: [{
      id: "p-a", name: "Alpha", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/l/Alpha -- Project",
      groupIds: [], folderPaths: [], filePaths: [], links: { groupIds: [], folderPaths: [], filePaths: [] },
    }],
    fileGroups: [{ id: "g-n", name: "Notes", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/l/Alpha -- Project/Notes -- Folder", projectId: "p-a", filePaths: [] }],
    disconnectedGroups: [{ id: "g-old", name: "Old", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/l/Old -- Folder", projectId: null, filePaths: [] }],
    activeProjectIds: ["p-a"],
  };
  const decoded = decodeAppState(JSON.stringify({ schemaVersion: 2, data: { homeFolder: "/l", projectLayout: layout } }));
  if (decoded.kind !== "current") throw new Error(`fixture did not decode: ${decoded.kind}`);
  return decoded.data as Rec;
}

const known = {
  projects: [{ id: "p-a", folderPath: "/l/Alpha -- Project" }],
  groups: [
    { id: "g-n", folderPath: "/l/Alpha -- Project/Notes -- Folder", projectId: "p-a" },
    { id: "g-old", folderPath: "/l/Old -- Folder", projectId: null },
  ],
};
const scan = (extra: { projects?: object[]; groups?: object[]; issues?: object[] } = {}) => ({
  rootPath: "/l",
  rootEntryToken: "t",
  projects: [...known.projects, ...(extra.projects ?? [])],
  groups: [...known.groups, ...(extra.groups ?? [])],
  issues: extra.issues ?? [],
});

describe("markers made outside the app", () => {
  it.each<[string, { projects?: object[]; groups?: object[] }, string[], string[]]>([
    ["a Project directly in the library", { projects: [{ id: "p-b", folderPath: "/l/Beta -- Project" }] }, ["p-b"], []],
    ["a Folder directly in the library, naming no Project", { groups: [{ id: "g-x", folderPath: "/l/Ideas -- Folder", projectId: null }] }, [], ["g-x"]],
    ["a Folder in a known Project's folder", { groups: [{ id: "g-x", folderPath: "/l/Alpha -- Project/Ideas -- Folder", projectId: "p-a" }] }, [], ["g-x"]],
    [
      "a Folder in a new Project's folder",
      { projects: [{ id: "p-b", folderPath: "/l/Beta -- Project" }], groups: [{ id: "g-x", folderPath: "/l/Beta -- Project/Ideas -- Folder", projectId: "p-b" }] },
      ["p-b"], ["g-x"],
    ],
    ["a Project deeper than the library's top", { projects: [{ id: "p-b", folderPath: "/l/Alpha -- Project/Beta -- Project" }] }, [], []],
    ["a Folder naming a Project it does not lie in", { groups: [{ id: "g-x", folderPath: "/l/Ideas -- Folder", projectId: "p-a" }] }, [], []],
    ["a Folder inside an unknown Project", { groups: [{ id: "g-x", folderPath: "/l/Gone -- Project/Ideas -- Folder", projectId: "p-gone" }] }, [], []],
    ["a new id on a disconnected Folder's folder", { groups: [{ id: "g-y", folderPath: "/l/Old -- Folder", projectId: null }] }, [], []],
    ["a folder without the Project ending", { projects: [{ id: "p-b", folderPath: "/l/Beta" }] }, [], []],
  ])("%s", (_name, extra, projects, folders) => {
    const parsed = parseMarkerScan(scan(extra))!;
    const found = newLayoutMarkers(parsed, knownLayout(saved()));
    expect([found.projects.map((p) => p.id), found.folders.map((f) => f.id)]).toEqual([projects, folders]);
  });

  it("is held back by a finding that would need repair, not by unmanaged entries or misplaced unknown markers", () => {
    const layout = knownLayout(saved());
    const blocks = (issue: object) => scanBlocks(parseMarkerScan(scan({ issues: [issue] }))!, layout);
    expect(blocks({ code: "unmanaged_project_entry", markerPath: "/l/x" })).toBe(false);
    expect(blocks({ code: "invalid_nesting", id: "g-new", markerPath: "/l/a/b/.velmar-group.json" })).toBe(false);
    expect(blocks({ code: "invalid_nesting", id: "g-n", markerPath: "/l/a/b/.velmar-group.json" })).toBe(true);
    expect(blocks({ code: "duplicate_identity", id: "p-a", markerPath: "/l/Z/.velmar-project.json" })).toBe(true);
  });
});

describe("start-up adoption of markers made outside the app", () => {
  const extra = {
    projects: [{ id: "p-b", folderPath: "/l/Beta -- Project" }],
    groups: [
      { id: "g-x", folderPath: "/l/Beta -- Project/Ideas -- Folder", projectId: "p-b" },
      { id: "g-y", folderPath: "/l/Loose -- Folder", projectId: null },
    ],
  };

  it("adds each new Project and Folder under its folder's name and keeps the active selection", () => {
    const found = reconcileMarkerScan(scan(extra), saved(), "/l", new Date("2026-03-04T09:00:00Z"));
    expect(found.conflicts).toEqual([]);
    expect(found.added).toEqual([
      { kind: "Project", id: "p-b", name: "Beta" },
      { kind: "Folder", id: "g-x", name: "Ideas" },
      { kind: "Folder", id: "g-y", name: "Loose" },
    ]);
    expect(found.leftAsPlain).toEqual([]);
    const next = found.nextData as Rec;
    expect(next.projects.map((p: Rec) => [p.id, p.name, p.folderPath])).toEqual([["p-a", "Alpha", "/l/Alpha -- Project"], ["p-b", "Beta", "/l/Beta -- Project"]]);
    expect(next.fileGroups.map((f: Rec) => [f.id, f.name, f.projectId])).toEqual([["g-n", "Notes", "p-a"], ["g-x", "Ideas", "p-b"], ["g-y", "Loose", null]]);
    expect(next.activeProjectIds).toEqual(["p-a"]);
  });

  it("commits the additions in a fresh app-state text and names them in the notice", () => {
    const data = saved();
    const decoded = decodeAppState(JSON.stringify({ schemaVersion: 2, data: { homeFolder: "/l", projectLayout: data.projectLayout } }));
    const outcome = reconcileMarkers(scan(extra), data, "/l", decoded.kind === "current" ? decoded.envelope : null);
    expect(outcome.conflicts).toEqual([]);
    expect(outcome.adoption?.notices).toEqual(["Added the Project “Beta”, Folder “Ideas”, Folder “Loose”, made outside Velmar."]);
    const written = decodeAppState(outcome.adoption!.appStateText);
    expect(written.kind).toBe("current");
    const layout = (written as { data: Rec }).data.projectLayout;
    expect(layout.projects.map((p: Rec) => p.id)).toEqual(["p-a", "p-b"]);
    expect(layout.fileGroups.map((f: Rec) => f.id)).toEqual(["g-n", "g-x", "g-y"]);
  });

  it("adopts nothing new when every marker is known", () => {
    expect(reconcileMarkerScan(scan(), saved(), "/l")).toMatchObject({ conflicts: [], nextData: null, added: [] });
  });
});
