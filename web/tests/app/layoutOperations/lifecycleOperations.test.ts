import { describe, expect, it } from "vitest";
import { decodeAppState } from "../../../src/model/appState";
import {
  FOLDER_NAME_TAKEN_ON_DISK, FOLDER_NOT_EMPTY_ON_DISK, LifecycleOperations, ONLY_EMPTY_FOLDER, PROJECT_NOT_EMPTY, SHORTCUTS_INTO_PROJECT,
} from "../../../src/app/layoutOperations/lifecycleOperations";
import type { LayoutOperation, LayoutRunner } from "../../../src/app/layoutOperations/runner";

type Rec = Record<string, any>;
const links = (l: Partial<Record<"groupIds" | "folderPaths" | "filePaths", string[]>> = {}) => ({ groupIds: [], folderPaths: [], filePaths: [], ...l });
const project = (id: string, name: string, extra: Rec = {}) => {
  const l = links(extra.links);
  return { id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath: `/l/${name} -- Project`, ...l, ...extra, links: l };
};

/** A decoded saved state of the library /l. */
function saved(projects: Rec[], folders: Rec[] = [], disconnected: Rec[] = []): Rec {
  const layout = { version: 1, migrationStatus: "organized", projects, fileGroups: folders, disconnectedGroups: disconnected, activeProjectIds: [] };
  const decoded = decodeAppState(JSON.stringify({ schemaVersion: 2, data: { homeFolder: "/l", projectLayout: layout } }));
  if (decoded.kind !== "current") throw new Error(`fixture did not decode: ${decoded.kind}`);
  return decoded.data as Rec;
}
const folder = (id: string, name: string, parent: string, projectId: string | null, filePaths: string[] = []) => ({
  id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath: `${parent}/${name} -- Folder`, projectId, filePaths,
});

function capture(state: Rec, disk: { exists?: string[]; listing?: string[] } = {}) {
  const ops: LayoutOperation[] = [];
  const runner = { run: async (op: LayoutOperation) => (ops.push(op), true), refuse: () => undefined } as unknown as LayoutRunner;
  const operations = new LifecycleOperations({
    runner,
    client: {
      pathExists: async (path: string) => (disk.exists ?? []).includes(path),
      readDirectory: async (path: string) => ({ path, name: "", type: "folder", children: (disk.listing ?? []).map((name) => ({ name, path: `${path}/${name}`, type: "file" })) }),
    } as never,
    state: () => state,
    library: () => "/l",
    newId: () => "id",
    now: () => new Date("2026-03-05T10:00:00.000Z"),
    applyCreatedFolder: () => undefined,
  });
  return { operations, op: () => ops.at(-1)! };
}
const scan = { rootPath: "/l", rootEntryToken: "t", projects: [], groups: [], issues: [] };

describe("creating and deleting Projects", () => {
  it("creates a Project in its own root folder and refuses taken names and folders", async () => {
    const state = saved([project("p-a", "Alpha")]);
    const { operations, op } = capture(state, { exists: ["/l/Busy -- Project"] });
    await operations.createProject(" Gamma ");
    expect(op().refuse!()).toBeNull();
    const next = op().change(state, scan) as Rec;
    expect(next.projects.at(-1)).toMatchObject({ id: "project-id", name: "Gamma", folderPath: "/l/Gamma -- Project" });
    expect(next.activeProjectIds).toEqual(["project-id"]);
    await operations.createProject("alpha");
    expect(op().refuse!()).toBe("A project with that name already exists.");
    await operations.createProject("Busy");
    expect(op().refuse!()).toBe("A Project folder with that name already exists.");
  });

  it("deletes only an empty Project; its boards become recovery boards and the selection is derived again", async () => {
    const state = saved([project("p-a", "Alpha"), project("p-b", "Beta", { links: { filePaths: ["/l/Alpha -- Project/x.md"] } })]);
    const { operations, op } = capture(state);
    await operations.deleteProject("p-b");
    expect(op().refuse!()).toBe(PROJECT_NOT_EMPTY);
    await operations.deleteProject("p-a");
    expect(op().refuse!()).toBe(SHORTCUTS_INTO_PROJECT);
    const alone = saved([project("p-a", "Alpha")]);
    alone.activeProjectIds = ["p-a"];
    alone.projectLayout.activeProjectIds = ["p-a"];
    const { operations: ops2, op: op2 } = capture(alone);
    await ops2.deleteProject("p-a");
    expect(op2().refuse!()).toBeNull();
    const next = op2().change(alone, scan) as Rec;
    expect(next.projects).toEqual([]);
    expect(next.activeProjectIds).toEqual([]);
    expect(next.boards.filter((b: Rec) => b.projectId === "p-a").map((b: Rec) => b.role)).toEqual(["recovery"]);
  });
});

describe("the folder name setting", () => {
  it("names new Project and Folder folders with the chosen separator", async () => {
    const state = { ...saved([project("p-a", "Alpha")]), layoutFolderSeparator: "—" };
    const { operations, op } = capture(state);
    await operations.createProject("Gamma");
    expect((op().change(state, scan) as Rec).projects.at(-1).folderPath).toBe("/l/Gamma — Project");
    await operations.createFolder("Ideas", ["p-a"]);
    expect((op().change(state, scan) as Rec).fileGroups.at(-1).folderPath).toBe("/l/Alpha -- Project/Ideas — Folder");
  });
});

describe("Folders", () => {
  it("makes a Folder inside the one selected Project, else at the root linked to the selected ones", async () => {
    const state = saved([project("p-a", "Alpha"), project("p-b", "Beta")]);
    const { operations, op } = capture(state);
    await operations.createFolder("Ideas", ["p-a"]);
    expect((op().change(state, scan) as Rec).fileGroups.at(-1)).toMatchObject({ folderPath: "/l/Alpha -- Project/Ideas -- Folder", projectId: "p-a" });
    await operations.createFolder("Ideas", ["p-a", "p-b"]);
    const rooted = op().change(state, scan) as Rec;
    expect(rooted.fileGroups.at(-1)).toMatchObject({ folderPath: "/l/Ideas -- Folder", projectId: null });
    expect(rooted.projects.map((p: Rec) => p.links.groupIds)).toEqual([["group-id"], ["group-id"]]);
  });

  it("refuses a Folder name taken in the layout or on disk", async () => {
    const state = saved([project("p-a", "Alpha")], [folder("g", "Notes", "/l/Alpha -- Project", "p-a")]);
    const { operations, op } = capture(state, { exists: ["/l/Alpha -- Project/Drafts -- Folder"] });
    await operations.createFolder("notes", ["p-a"]);
    expect(op().refuse!()).toBe("A folder with that name already exists.");
    await operations.createFolder("Drafts", ["p-a"]);
    expect(op().refuse!()).toBe(FOLDER_NAME_TAKEN_ON_DISK);
  });

  it("archives only an empty Folder whose folder holds nothing but its marker; its board is archived", async () => {
    const notes = folder("g", "Notes", "/l/Alpha -- Project", "p-a");
    const full = saved([project("p-a", "Alpha")], [{ ...notes, filePaths: [`${notes.folderPath}/x.md`] }]);
    const { operations, op } = capture(full);
    await operations.archiveFolder("g");
    expect(op().refuse!()).toBe(ONLY_EMPTY_FOLDER);
    const empty = saved([project("p-a", "Alpha")], [notes]);
    const stray = capture(empty, { listing: [".velmar-group.json", "stray.txt"] });
    await stray.operations.archiveFolder("g");
    expect(stray.op().refuse!()).toBe(FOLDER_NOT_EMPTY_ON_DISK);
    const clean = capture({ ...empty, boards: [...empty.boards, { id: "fb", name: "Notes", columns: [], createdAt: "x", groupId: "g", role: "linked-group" }] }, { listing: [".velmar-group.json"] });
    await clean.operations.archiveFolder("g");
    expect(clean.op().refuse!()).toBeNull();
    const next = clean.op().change({ ...empty, boards: [...empty.boards, { id: "fb", name: "Notes", columns: [], createdAt: "x", groupId: "g", role: "linked-group" }] }, scan) as Rec;
    expect(next.fileGroups).toEqual([]);
    expect(next.boards.find((b: Rec) => b.id === "fb").archivedAt).toBe("2026-03-05T10:00:00.000Z");
  });

  it("drops every Project's links to an archived Folder's folder and to what lay under it, since the folder is deleted", async () => {
    const notes = folder("g", "Notes", "/l/Alpha -- Project", "p-a");
    const inside = `${notes.folderPath}/old.md`;
    const linking = (extra: Rec) => project("p-b", "Beta", extra);
    const state = saved(
      [project("p-a", "Alpha"), linking({ links: { groupIds: ["g"], folderPaths: [notes.folderPath, "/x/keep"], filePaths: [inside, "/x/keep.md"] } })],
      [notes],
    );
    // An older Project without a links record keeps its links in the flat lists only.
    state.projects.push({ id: "p-c", name: "Gamma", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/l/Gamma -- Project", groupIds: [], folderPaths: [notes.folderPath], filePaths: [inside] });
    const { operations, op } = capture(state, { listing: [".velmar-group.json"] });
    await operations.archiveFolder("g");
    expect(op().refuse!()).toBeNull();
    const next = op().change(state, scan) as Rec;
    const beta = next.projects.find((p: Rec) => p.id === "p-b");
    expect(beta.links).toEqual({ groupIds: [], folderPaths: ["/x/keep"], filePaths: ["/x/keep.md"] });
    expect([beta.groupIds, beta.folderPaths, beta.filePaths]).toEqual([[], ["/x/keep"], ["/x/keep.md"]]);
    const gamma = next.projects.find((p: Rec) => p.id === "p-c");
    expect([gamma.folderPaths, gamma.filePaths]).toEqual([[], []]);
  });

  it("reconnects a disconnected Folder at its marker's folder and Project, which drops its link", async () => {
    const loose = folder("g", "Notes", "/l", null);
    const state = saved([project("p-a", "Alpha", { links: { groupIds: ["g"] } })], [], [loose]);
    const { operations, op } = capture(state);
    await operations.reconnectFolder("g");
    expect(op().refuse!()).toBeNull();
    const found = { ...scan, projects: [{ id: "p-a", folderPath: "/l/Alpha -- Project" }], groups: [{ id: "g", folderPath: "/l/Alpha -- Project/Notes -- Folder" }] };
    expect(await op().remaps!(found)).toEqual([{ fromPath: "/l/Notes -- Folder", toPath: "/l/Alpha -- Project/Notes -- Folder" }]);
    const next = op().change(state, found) as Rec;
    expect(next.fileGroups).toEqual([expect.objectContaining({ id: "g", projectId: "p-a", folderPath: "/l/Alpha -- Project/Notes -- Folder" })]);
    expect(next.projectLayout.disconnectedGroups).toEqual([]);
    expect(next.projects[0].links.groupIds).toEqual([]);
    expect(() => op().change(state, { ...found, groups: [] })).toThrow("Couldn't verify this disconnected Folder. Its marker needs repair first.");
    expect(() => op().change(state, { ...found, groups: [{ id: "g", folderPath: "/l/Other -- Project/Notes -- Folder" }] })).toThrow(
      "This Folder is inside an unknown Project and needs repair first.",
    );
  });
});
