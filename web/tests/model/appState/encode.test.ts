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
});
