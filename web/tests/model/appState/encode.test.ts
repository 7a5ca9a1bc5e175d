// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createAppStateCache, decodeAppState, encodeAppState, type AppStateEnvelope } from "../../../src/model/appState";
import { layoutWith, v2File } from "./fixtures";

function loaded(text: string) {
  const result = decodeAppState(text);
  if (result.kind !== "current" && result.kind !== "migrated") throw new Error(result.kind);
  return result;
}

function encoded(record: unknown, previous?: AppStateEnvelope) {
  const result = encodeAppState(record, previous, createAppStateCache());
  if (result.kind !== "prepared") throw new Error(JSON.stringify(result.diagnostics));
  return { ...result, file: JSON.parse(result.text) as { schemaVersion: number; data: Record<string, any>; [k: string]: unknown } };
}

describe("encodeAppState", () => {
  it("writes compact JSON with empty mirrors and the Projects inside the layout", () => {
    const { data, envelope } = loaded(v2File());
    const { text, file } = encoded(data, envelope);
    expect(text).not.toMatch(/\n/);
    expect(file.schemaVersion).toBe(2);
    expect(file.data).toMatchObject({ projects: [], fileGroups: [], activeProjectIds: [] });
    expect(file.data.projectLayout.projects.map((p: { id: string }) => p.id)).toEqual(["p1"]);
    expect(file.data.projectLayout.fileGroups[0].createdAt).toBe("2026-01-02T00:00:00.000Z");
  });

  it("keeps unknown data keys, unknown Project members, unknown nested members and envelope members", () => {
    const layout = layoutWith({ projects: [{ ...layoutWith().projects[0], futureField: { x: 1 } }], futureLayoutKey: 3 });
    const text = JSON.stringify({
      schemaVersion: 2,
      envelopeNote: "n",
      data: { projectLayout: layout, newerKey: [1, 2], backupSchedule: { enabled: true, frequency: "weekly", hour: 4 }, fileManagerFilters: { searchFields: { tags: false } } },
    });
    const { data, envelope } = loaded(text);
    const { newerKey: _dropped, ...withoutUnknown } = data;
    const { file } = encoded({ ...withoutUnknown, backupSchedule: { enabled: false, frequency: "daily" }, fileManagerFilters: { searchQuery: "q" } }, envelope);
    expect(file.envelopeNote).toBe("n");
    expect(file.data.newerKey).toEqual([1, 2]);
    expect(file.data.backupSchedule).toEqual({ enabled: false, frequency: "daily", hour: 4 });
    expect(file.data.fileManagerFilters.searchFields).toMatchObject({ tags: false, name: true });
    expect(file.data.projectLayout.projects[0].futureField).toEqual({ x: 1 });
    expect(file.data.projectLayout.futureLayoutKey).toBe(3);
  });

  it("round-trips: a written file decodes as current without repairs", () => {
    const { data, envelope } = loaded("{}");
    const { text } = encoded({ ...data, themeMode: "light" }, envelope);
    const again = decodeAppState(text);
    expect(again.kind).toBe("current");
    expect(again.diagnostics).toEqual([]);
    expect(again.kind === "current" && again.data.themeMode).toBe("light");
  });

  it("saves hiddenRightPanelTabs naming all four tabs as an empty list", () => {
    const { data, envelope } = loaded(v2File());
    const projects = data.projects.map((p) => ({ ...p, hiddenRightPanelTabs: ["socials", "notes", "tasks", "resources"] }));
    const { file } = encoded({ ...data, projects }, envelope);
    expect(file.data.projectLayout.projects[0].hiddenRightPanelTabs).toEqual([]);
  });

  it("scrubs Skool credentials on save with a warning", () => {
    const { data, envelope } = loaded(v2File());
    const result = encoded({ ...data, skoolSession: { cookie: "c" }, skoolEnabled: false }, envelope);
    expect(result.file.data).not.toHaveProperty("skoolSession");
    expect(result.file.data.skoolEnabled).toBe(false);
    expect(result.diagnostics).toContainEqual(expect.objectContaining({ path: ["data", "skoolSession"] }));
  });

  it("moves a Project's lists into its links before organizing and keeps its own links after", () => {
    const { data, envelope } = loaded(v2File());
    const pending = { ...data, projectLayout: { ...data.projectLayout!, migrationStatus: "pending" }, projects: data.projects.map((p) => ({ ...p, filePaths: ["/x.md"] })) };
    expect(encoded(pending, envelope).file.data.projectLayout.projects[0].links.filePaths).toEqual(["/x.md"]);
    const organized = { ...data, projects: data.projects.map((p) => ({ ...p, filePaths: ["/x.md"], links: { ...p.links!, filePaths: ["/y.md"] } })) };
    const written = encoded(organized, envelope).file.data.projectLayout.projects[0];
    expect([written.links.filePaths, written.filePaths]).toEqual([["/y.md"], ["/y.md"]]);
  });

  it("keeps a Folder's place from the previous layout and carries disconnected Folders", () => {
    const text = v2File({}, {});
    const withDisconnected = text.replace('"disconnectedGroups":[]', '"disconnectedGroups":[{"id":"d1","name":"Loose","filePaths":[],"folderPath":"/lib/Loose","projectId":"p1"}]');
    const { data, envelope } = loaded(withDisconnected);
    const fileGroups = data.fileGroups.map(({ folderPath: _path, projectId: _project, ...folder }) => folder);
    const { projectLayout: _layout, ...withoutLayout } = data;
    const layout = encoded({ ...withoutLayout, fileGroups }, envelope).file.data.projectLayout;
    expect(layout.fileGroups.map((f: { folderPath: string; projectId: string }) => [f.folderPath, f.projectId])).toEqual([["/lib/Work/Plans", "p1"]]);
    expect(layout.disconnectedGroups).toEqual([expect.objectContaining({ id: "d1", folderPath: "/lib/Loose", projectId: null })]);
  });

  it.each([
    ["a record that is not an object", [], undefined, "App state could not be saved because its data is not an object."],
    ["a previous envelope of another version", {}, { schemaVersion: 1, data: {} }, "App state could not be saved from an invalid previous envelope."],
    ["a previous envelope without data", {}, { schemaVersion: 2 }, "App state could not be saved from an invalid previous envelope."],
  ])("refuses %s", (_, record, previous, message) => {
    expect(encodeAppState(record, previous as AppStateEnvelope)).toEqual({
      kind: "error", writeBlocked: true, diagnostics: [{ code: "encode_failed", severity: "error", message }],
    });
  });

  it("gives the same text with and without a reused cache", () => {
    const { data, envelope } = loaded(v2File({ recentFiles: ["/a.md", "relative.md"] }));
    const cache = createAppStateCache();
    const first = encodeAppState(data, envelope, cache);
    const second = encodeAppState({ ...data, themeMode: "system" }, envelope, cache);
    const fresh = encodeAppState({ ...data, themeMode: "system" }, envelope);
    expect(first.kind).toBe("prepared");
    expect(second).toEqual(fresh);
  });

  it.each([
    ["listed twice", [{ id: "d1", name: "Loose", filePaths: [] }, { id: "d1", name: "Again", filePaths: [] }], [["d1", "Loose"]]],
    ["without an id", [{ name: "Nameless", filePaths: [] }, { id: "d2", name: "Kept", filePaths: [], folderPath: 5 }], [["d2", "Kept"]]],
  ])("writes disconnected Folders %s so that the file loads again", (_, disconnectedGroups, expected) => {
    const { data, envelope } = loaded(v2File());
    const { text, file } = encoded({ ...data, projectLayout: { ...data.projectLayout!, disconnectedGroups } }, envelope);
    expect(decodeAppState(text).kind).toBe("current");
    expect(file.data.projectLayout.disconnectedGroups.map((f: { id: string; name: string }) => [f.id, f.name])).toEqual(expected);
  });
});

describe("a load and a save keep what the file held", () => {
  const layout = layoutWith({
    projects: [{ ...layoutWith().projects[0], futureProject: 1, links: { groupIds: ["g1", "d1"], folderPaths: [], filePaths: [], futureLinks: 2 } }],
    fileGroups: [{ ...layoutWith().fileGroups[0], futureFolder: 3, color: "teal" }],
    disconnectedGroups: [{ id: "d1", name: "Loose", folderPath: "/elsewhere", projectId: null, filePaths: [], futureDisconnected: 4 }],
    futureLayout: 5,
  });
  const file = {
    schemaVersion: 2,
    futureEnvelope: { a: 1 },
    data: {
      projectLayout: layout,
      futureKey: { nested: [1, "two"] },
      fileAlarms: { "/a.md": [{ at: "whatever", odd: true }] },
      userProfile: { displayName: "Me", avatarDataUrl: null, futureProfile: 6 },
      backupSchedule: { enabled: true, frequency: "weekly", futureSchedule: 7 },
      fileManagerFilters: { projectId: "p1", groupId: "g1", searchQuery: "q", searchFields: { name: false, futureField: 8 }, futureFilter: 9 },
      boards: [
        { id: "board-default", name: "All projects", createdAt: "", role: "default", futureBoard: 10,
          columns: [{ id: "c1", name: "Doing", filePaths: ["/a.md"], taskRefs: [{ taskId: "t1", filePath: "/a.md", futureRef: 11 }], cardOrder: [], futureColumn: 12 }] },
        { id: "board-project-p1", name: "Work", columns: [], createdAt: "", role: "default", projectId: "p1" },
      ],
      activeBoardId: "board-project-p1",
      plannerAssignments: [{ day: "Monday", filePaths: ["/a.md"], plannerTasks: [], boardColumns: [], collections: [], futureDay: 13 }],
      fileTree: [{ name: "lib", path: "/lib", type: "folder", expanded: true, children: [{ name: "a.md", path: "/lib/a.md", type: "file", futureNode: 14 }] }],
      pinnedNotes: [{ id: "n1", filePath: "/a.md", futurePin: 15 }],
      resourceGhosts: [{ id: "r1", documentPath: "/a.md", resourceId: "x", originalPath: "/gone", kind: "file", title: "Gone", reason: "missing_at_export", futureGhost: 16 }],
      skoolCommunities: [{ id: "s1", name: "Club", slug: "club", futureCommunity: 17 }],
      skoolCommunityId: "s1",
      trustedApps: [{ bundleId: "org.example.App", name: "Example" }],
      tableColumnWidths: { "/a.md": [{ index: 0, header: "2:0badf00d", widths: [120, null] }] },
      leftSidebarWidth: 321,
    },
  };

  it.each([
    ["an envelope member", (f: any) => f.futureEnvelope, { a: 1 }],
    ["an unknown data key", (f: any) => f.data.futureKey, { nested: [1, "two"] }],
    ["alarms as stored", (f: any) => f.data.fileAlarms, { "/a.md": [{ at: "whatever", odd: true }] }],
    ["unknown members of the profile, schedule and filters", (f: any) => [f.data.userProfile.futureProfile, f.data.backupSchedule.futureSchedule,
      f.data.fileManagerFilters.futureFilter, f.data.fileManagerFilters.searchFields.futureField], [6, 7, 9, 8]],
    ["the filters' own values", (f: any) => [f.data.fileManagerFilters.projectId, f.data.fileManagerFilters.groupId, f.data.fileManagerFilters.searchFields.name], ["p1", "g1", false]],
    ["unknown members of a Project and its links", (f: any) => [f.data.projectLayout.projects[0].futureProject, f.data.projectLayout.projects[0].links.futureLinks], [1, 2]],
    ["a Project's link to a disconnected Folder", (f: any) => f.data.projectLayout.projects[0].links.groupIds, ["g1", "d1"]],
    ["unknown members of Folders and of the layout", (f: any) => [f.data.projectLayout.fileGroups[0].futureFolder, f.data.projectLayout.fileGroups[0].color,
      f.data.projectLayout.disconnectedGroups[0].futureDisconnected, f.data.projectLayout.disconnectedGroups[0].folderPath, f.data.projectLayout.futureLayout],
      [3, "teal", 4, "/elsewhere", 5]],
    ["unknown members of boards, columns and task cards", (f: any) => [f.data.boards[0].futureBoard, f.data.boards[0].columns[0].futureColumn,
      f.data.boards[0].columns[0].taskRefs[0].futureRef], [10, 12, 11]],
    ["the active board", (f: any) => f.data.activeBoardId, "board-project-p1"],
    ["unknown members of days, tree nodes, pins, ghosts and communities", (f: any) => [f.data.plannerAssignments[0].futureDay,
      f.data.fileTree[0].children[0].futureNode, f.data.pinnedNotes[0].futurePin, f.data.resourceGhosts[0].futureGhost, f.data.skoolCommunities[0].futureCommunity],
      [13, 14, 15, 16, 17]],
    ["settings with their stored values", (f: any) => [f.data.skoolCommunityId, f.data.trustedApps, f.data.tableColumnWidths, f.data.leftSidebarWidth],
      ["s1", [{ bundleId: "org.example.App", name: "Example" }], { "/a.md": [{ index: 0, header: "2:0badf00d", widths: [120, null] }] }, 321]],
  ])("keeps %s", (_, read, expected) => {
    const first = loaded(JSON.stringify(file));
    const saved = encoded(first.data, first.envelope).file;
    expect(read(saved)).toEqual(expected);
    const again = loaded(JSON.stringify(saved));
    expect(read(encoded(again.data, again.envelope).file)).toEqual(expected);
  });

  it("writes what the load said it would write", () => {
    const first = loaded(JSON.stringify(file));
    expect(encoded(first.data, first.envelope).file).toEqual(JSON.parse(JSON.stringify(first.envelope)));
  });
});
