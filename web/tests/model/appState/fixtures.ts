// Small app-state files shared by the codec tests.

export const layoutWith = (extra: Record<string, unknown> = {}) => ({
  version: 1,
  migrationStatus: "organized",
  projects: [{ id: "p1", name: "Work", createdAt: "2026-01-02T00:00:00.000Z", folderPath: "/lib/Work", links: { groupIds: ["g1"], folderPaths: [], filePaths: [] } }],
  fileGroups: [{ id: "g1", name: "Plans", folderPath: "/lib/Work/Plans", projectId: "p1", filePaths: ["/lib/Work/Plans/a.md"], createdAt: "2026-01-02T00:00:00.000Z" }],
  disconnectedGroups: [],
  activeProjectIds: ["p1"],
  ...extra,
});

export const v2File = (data: Record<string, unknown> = {}, envelope: Record<string, unknown> = {}) =>
  JSON.stringify({ schemaVersion: 2, data: { projectLayout: layoutWith(), ...data }, ...envelope });
