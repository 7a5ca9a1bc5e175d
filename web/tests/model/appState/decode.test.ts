// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeAppState, encodeAppState } from "../../../src/model/appState";

const SCRUB = "Credential-shaped Skool data was removed from portable app state.";
import { layoutWith, v2File } from "./fixtures";

const utf8 = (text: string) => new TextEncoder().encode(text);

describe("decodeAppState kinds", () => {
  it.each([
    ["an empty object is an unversioned file", "{}", "migrated", 0],
    ["a byte-order mark is skipped", `\uFEFF${v2File()}`, "current", 2],
    ["raw bytes with a byte-order mark", new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(v2File())]), "current", 2],
    ["version 1", JSON.stringify({ schemaVersion: 1, data: { projects: [{ id: "p1", name: "A", groupIds: [] }] } }), "migrated", 1],
    ["version 2", v2File(), "current", 2],
    ["a newer version", JSON.stringify({ schemaVersion: 3, data: { newKey: 1 } }), "future", 3],
  ])("%s", (_, input, kind, version) => {
    const result = decodeAppState(input);
    expect(result.kind).toBe(kind);
    expect("sourceVersion" in result && result.sourceVersion).toBe(version);
    expect(result.writeBlocked).toBe(kind === "future");
    expect(result.backupRequired).toBe(kind === "migrated");
  });

  it.each([
    ["bytes that are not UTF-8", new Uint8Array([0x7b, 0xff, 0x7d]), "invalid_utf8", "The app-state file is not valid UTF-8 and was not loaded."],
    ["text that is not JSON", "{", "invalid_json", "The app-state file contains malformed JSON and was not loaded."],
    ["a root that is a list", "[]", "invalid_root", "The app-state root must be a JSON object."],
    ["a fractional version", '{"schemaVersion":1.5,"data":{}}', "invalid_schema_version", "The app-state schema version is invalid."],
    ["a negative version", '{"schemaVersion":-1,"data":{}}', "invalid_schema_version", "The app-state schema version is invalid."],
    ["a version as text", '{"schemaVersion":"2","data":{}}', "invalid_schema_version", "The app-state schema version is invalid."],
    ["data that is not an object", '{"schemaVersion":2,"data":[]}', "invalid_data", "The versioned app-state data must be a JSON object."],
    ["an explicit version 0", '{"schemaVersion":0,"data":{}}', "unsupported_version", "Explicit schema version 0 is unsupported; only unversioned V0 files can be migrated."],
    ["version 2 without a layout", '{"schemaVersion":2,"data":{}}', "invalid_data", "Schema version 2 requires an authoritative Project layout."],
    ["a layout of the wrong version", JSON.stringify({ schemaVersion: 2, data: { projectLayout: layoutWith({ version: 2 }) } }), "invalid_data",
      "The authoritative Project layout is invalid and was not loaded."],
    ["a layout listing one Project twice", JSON.stringify({ schemaVersion: 2, data: { projectLayout: layoutWith({ projects: [{ id: "p1" }, { id: "p1" }] }) } }), "invalid_data",
      "The authoritative Project layout contains a duplicate Project identity."],
    ["a Folder both connected and disconnected",
      JSON.stringify({ schemaVersion: 2, data: { projectLayout: layoutWith({ disconnectedGroups: [{ id: "g1", name: "X", filePaths: [] }] }) } }), "invalid_data",
      "The authoritative Project layout contains a duplicate Folder identity."],
    ["a layout Project without an id", JSON.stringify({ schemaVersion: 2, data: { projectLayout: layoutWith({ projects: [{ name: "x" }] }) } }), "invalid_data",
      "The authoritative Project layout is invalid and was not loaded."],
  ])("%s is malformed with one error", (_, input, code, message) => {
    const result = decodeAppState(input);
    expect(result.kind).toBe("malformed");
    expect(result.writeBlocked).toBe(true);
    expect(result.diagnostics).toEqual([expect.objectContaining({ code, severity: "error", message })]);
  });
});

describe("decoded data", () => {
  it("fills every default for an unversioned empty file, with a pending layout", () => {
    const result = decodeAppState("{}");
    if (result.kind !== "migrated") throw new Error(result.kind);
    expect(result.diagnostics).toEqual([expect.objectContaining({ code: "legacy_migrated", severity: "info" })]);
    expect(result.data).toMatchObject({
      leftSidebarWidth: 250, rightPanelWidth: 400, themeMode: "dark", firstDay: "Monday", activeBoardId: "board-default",
      showLeftSidebar: true, calendarMode: false, audioPlayer: "", externalBrowser: "", trustedApps: [],
      areaOrder: ["editor", "planner", "board", "browser", "creator", "chat"],
      projectLayout: { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] },
    });
    expect(result.data.boards.map((b) => [b.id, b.name, b.role])).toEqual([["board-default", "All projects", "default"]]);
    expect(result.envelope.data.projectLayout).toBeDefined();
  });

  it("clamps a bad top-level value of a version-2 file with one repair warning", () => {
    const result = decodeAppState(v2File({ leftSidebarWidth: 9000, boards: [{ id: "board-default", name: "All projects", columns: [], createdAt: "", role: "default" },
      { id: "board-project-p1", name: "Work", columns: [], createdAt: "", role: "default", projectId: "p1" }], activeBoardId: "board-project-p1" }));
    if (result.kind !== "current") throw new Error(result.kind);
    expect(result.data.leftSidebarWidth).toBe(500);
    expect(result.diagnostics.filter((d) => d.code === "repaired_value").map((d) => d.path)).toContainEqual(["data", "leftSidebarWidth"]);
    expect(result.diagnostics.filter((d) => d.path?.[1] === "leftSidebarWidth")).toHaveLength(1);
  });

  it("fills the mirrors from the layout and gives every Project a default board", () => {
    const result = decodeAppState(v2File());
    if (result.kind !== "current") throw new Error(result.kind);
    expect(result.data.projects.map((p) => [p.id, p.defaultBoardId, p.folderPath])).toEqual([["p1", "board-project-p1", "/lib/Work"]]);
    expect(result.data.fileGroups[0]!.createdAt).toEqual(new Date("2026-01-02T00:00:00.000Z"));
    expect(result.data.activeProjectIds).toEqual(["p1"]);
    expect(result.envelope.data).toMatchObject({ projects: [], fileGroups: [], activeProjectIds: [] });
  });

  it("keeps a newer file untouched as its raw envelope and reads what it can", () => {
    const file = { schemaVersion: 7, data: { projectLayout: layoutWith(), themeMode: "light", skoolAuthToken: "t" }, extra: { a: 1 } };
    const result = decodeAppState(JSON.stringify(file));
    if (result.kind !== "future") throw new Error(result.kind);
    expect(result.rawEnvelope).toEqual(file);
    expect(result.diagnostics[0]).toMatchObject({ code: "future_version", severity: "warning" });
    expect(result.data.themeMode).toBe("light");
    expect(result.data.projects.map((p) => p.id)).toEqual(["p1"]);
  });

  it.each([
    ["a top-level skoolAuthToken", { skoolAuthToken: "t" }, ["data", "skoolAuthToken"], (d: Record<string, unknown>) => !("skoolAuthToken" in d)],
    ["a cookie inside skoolSession", { skoolSession: { cookie: "c" } }, ["data", "skoolSession"], (d: Record<string, unknown>) => !("skoolSession" in d)],
    ["a client id under skoolConnection", { skoolConnection: { user: "u", nested: [{ "client-id": "x" }] } }, ["data", "skoolConnection", "nested", 0, "client-id"],
      (d: Record<string, unknown>) => JSON.stringify(d.skoolConnection) === '{"user":"u","nested":[{}]}'],
  ])("removes %s with a warning", (_, data, path, check) => {
    const result = decodeAppState(v2File(data));
    if (result.kind !== "current") throw new Error(result.kind);
    expect(check(result.data)).toBe(true);
    expect(result.diagnostics).toContainEqual({ code: "repaired_value", severity: "warning", message: "Credential-shaped Skool data was removed from portable app state.", path });
  });

  it("removes Skool credentials from the Project layout too, on load and on save", () => {
    const layout = layoutWith({
      skoolSession: { cookie: "c" },
      projects: [{ ...layoutWith().projects[0], skoolAuthToken: "t" }],
      disconnectedGroups: [{ id: "d1", name: "Loose", filePaths: [], skool: { password: "p" } }],
    });
    const result = decodeAppState(JSON.stringify({ schemaVersion: 2, data: { projectLayout: layout } }));
    if (result.kind !== "current") throw new Error(result.kind);
    expect(result.diagnostics.filter((d) => d.message === SCRUB).map((d) => d.path)).toEqual(expect.arrayContaining([
      ["data", "projectLayout", "skoolSession"],
      ["data", "projectLayout", "projects", 0, "skoolAuthToken"],
      ["data", "projectLayout", "disconnectedGroups", 0, "skool", "password"],
    ]));
    const saved = encodeAppState(result.data, result.envelope);
    expect(saved.kind === "prepared" && saved.text).not.toMatch(/cookie|skoolAuthToken|password/);
    const future = decodeAppState(JSON.stringify({ schemaVersion: 3, data: { projectLayout: layout } }));
    expect(JSON.stringify(future.kind === "future" && future.data)).not.toMatch(/cookie|skoolAuthToken|password/);
    const record = { ...result.data, projectLayout: { ...result.data.projectLayout!, skoolSecret: "s" } };
    const again = encodeAppState(record, result.envelope);
    expect(again.kind === "prepared" && again.text).not.toMatch(/skoolSecret/);
    expect(again.diagnostics).toContainEqual({ code: "repaired_value", severity: "warning", message: SCRUB, path: ["data", "projectLayout", "skoolSecret"] });
  });

  it("keeps an authToken outside any Skool key, and scrubs Skool members of the envelope", () => {
    const result = decodeAppState(v2File({ authToken: "keep", skoolCommunities: [{ id: "c1" }] }, { skoolSecret: "x", note: "kept" }));
    if (result.kind !== "current") throw new Error(result.kind);
    expect(result.data.authToken).toBe("keep");
    expect(result.envelope).toMatchObject({ note: "kept" });
    expect(result.envelope).not.toHaveProperty("skoolSecret");
  });
});
