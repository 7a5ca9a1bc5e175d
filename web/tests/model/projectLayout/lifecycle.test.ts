import { describe, expect, it } from "vitest";
import { decodeAppState } from "../../../src/model/appState";
import { checkRuntimeLayout, createFolderInLayout as createFolder, createProjectInLayout as createProject, ProjectLayoutLifecycleError } from "../../../src/model/projectLayout";

type Rec = Record<string, any>;
const createProjectInLayout = (...args: Parameters<typeof createProject>) => createProject(...args) as Rec;
const createFolderInLayout = (...args: Parameters<typeof createFolder>) => createFolder(...args) as Rec;
const project = (id: string, name: string, folderPath: string) => ({
  id, name, createdAt: "2026-01-01T00:00:00.000Z", folderPath, groupIds: [], folderPaths: [], filePaths: [], links: { groupIds: [], folderPaths: [], filePaths: [] },
});

/** A decoded saved state: the library /l with Alpha and its Folder Notes, or nothing at all. */
function saved(empty = false): Rec {
  const layout = empty
    ? { version: 1, migrationStatus: "pending", projects: [], fileGroups: [], disconnectedGroups: [], activeProjectIds: [] }
    : {
        version: 1,
        migrationStatus: "organized",
        projects: [project("p-a", "Alpha", "/l/Alpha -- Project")],
        fileGroups: [{ id: "g-n", name: "Notes", createdAt: "2026-01-01T00:00:00.000Z", folderPath: "/l/Alpha -- Project/Notes -- Folder", projectId: "p-a", filePaths: [] }],
        disconnectedGroups: [],
        activeProjectIds: [],
      };
  const decoded = decodeAppState(JSON.stringify({ schemaVersion: 2, data: { homeFolder: "/l", projectLayout: layout } }));
  if (decoded.kind !== "current") throw new Error(`fixture did not decode: ${decoded.kind}`);
  return decoded.data as Rec;
}

const failure = (run: () => unknown) => {
  try {
    run();
  } catch (error) {
    if (error instanceof ProjectLayoutLifecycleError) return { code: error.code, message: error.message };
    throw error;
  }
  return null;
};

describe("the runtime layout check", () => {
  it("accepts a decoded state and refuses mirrors that drifted from the saved layout", () => {
    expect(checkRuntimeLayout(saved()).projects.map((p) => p.id)).toEqual(["p-a"]);
    const record = saved();
    expect(failure(() => checkRuntimeLayout({ ...record, projectLayout: undefined }))).toEqual({ code: "missing_layout", message: "The saved Project layout is missing." });
    expect(failure(() => checkRuntimeLayout({ ...record, projects: [] }))?.message).toBe("The runtime Project layout mirrors are not synchronized.");
    expect(failure(() => checkRuntimeLayout({ ...record, projects: [{ ...record.projects[0], name: "Other" }] }))?.message).toBe(
      "Project p-a differs between the runtime and authoritative layout.",
    );
    expect(failure(() => checkRuntimeLayout({ ...record, fileGroups: [{ ...record.fileGroups[0], filePaths: ["/x.md"] }] }))?.message).toBe(
      "Folder g-n differs between the runtime and authoritative layout.",
    );
    const active = { ...record, activeProjectIds: ["nope"], projectLayout: { ...record.projectLayout, activeProjectIds: ["nope"] } };
    expect(failure(() => checkRuntimeLayout(active))?.message).toBe("The active Project selection is invalid.");
    expect(failure(() => checkRuntimeLayout({ ...record, boards: [...record.boards, record.boards[0]] }))?.message).toBe("The Board list contains duplicate identities.");
  });
});

describe("creating a Project in memory", () => {
  const input = { projectId: "p-b", name: " Beta ", createdAt: "2026-02-01T00:00:00.000Z", folderPath: "/l/Beta -- Project" };

  it("adds the Project with its default board, makes it the only active one and keeps the tree the user had open", () => {
    const tree = [{ name: "Elsewhere", path: "/outside/Elsewhere", type: "folder", expanded: true, children: [] }, { name: "x", path: "/l/x", type: "file" }];
    const next = createProjectInLayout({ ...saved(), fileTree: tree }, input);
    const beta = next.projects.at(-1);
    expect(beta).toMatchObject({ id: "p-b", name: "Beta", folderPath: "/l/Beta -- Project" });
    expect(next.activeProjectIds).toEqual(["p-b"]);
    expect(next.activeBoardId).toBe(beta.defaultBoardId);
    expect(next.boards.some((b: Rec) => b.id === beta.defaultBoardId && b.projectId === "p-b")).toBe(true);
    expect(next.fileTree).toEqual(tree);
    expect(next.projectLayout.migrationStatus).toBe("organized");
  });

  it("marks the first Project of an empty library organized", () => {
    expect(createProjectInLayout(saved(true), input).projectLayout.migrationStatus).toBe("organized");
  });

  it.each([
    [{ projectId: " p-b" }, "invalid_input", "Project id must be a non-empty, unpadded string."],
    [{ name: "  " }, "invalid_input", "Project name must not be empty."],
    [{ folderPath: "Beta" }, "invalid_input", "Project folder must be an absolute path."],
    [{ folderPath: "/l/x/Beta -- Project" }, "invalid_input", "A Project folder must be a direct child of the Velmar root."],
    [{ projectId: "p-a" }, "identity_conflict", "Project p-a already exists."],
    [{ folderPath: "/l/Alpha -- Project" }, "path_conflict", "The Project folder overlaps an existing managed folder."],
  ])("refuses %j", (change, code, message) => {
    expect(failure(() => createProjectInLayout(saved(), { ...input, ...change }))).toEqual({ code, message });
  });

  it("refuses a folder inside an existing Folder's folder", () => {
    const record = saved();
    const rooted = { ...record.fileGroups[0], projectId: null, folderPath: "/l/Notes -- Folder" };
    const state = { ...record, fileGroups: [rooted], projectLayout: { ...record.projectLayout, fileGroups: [rooted] } };
    expect(failure(() => createProjectInLayout(state, { ...input, folderPath: "/l/Notes -- Folder" }))?.code).toBe("path_conflict");
  });
});

describe("creating a Folder in memory", () => {
  const input = { groupId: "g-d", name: "Drafts", createdAt: new Date(0), folderPath: "/l/Alpha -- Project/Drafts -- Folder", projectId: "p-a" };

  it("adds the Folder expanded inside its Project; linked Projects gain it", () => {
    const record = saved();
    const withBeta: Rec = { ...record, projects: [...record.projects, project("p-b", "Beta", "/l/Beta -- Project")] };
    withBeta.projectLayout = { ...record.projectLayout, projects: withBeta.projects };
    const next = createFolderInLayout(withBeta, { ...input, linkedProjectIds: ["p-b", "p-a", "p-b"] });
    expect(next.fileGroups.at(-1)).toMatchObject({ id: "g-d", projectId: "p-a", filePaths: [] });
    expect(next.projects.find((p: Rec) => p.id === "p-b").links.groupIds).toEqual(["g-d"]);
    expect(next.projects.find((p: Rec) => p.id === "p-a").links.groupIds).toEqual([]);
    expect(next.expandedGroups).toContain("g-d");
  });

  it.each([
    [{ createdAt: new Date(Number.NaN) }, "invalid_input", "Folder creation time must be a valid Date."],
    [{ groupId: "g-n" }, "identity_conflict", "Folder g-n already exists or is linked."],
    [{ projectId: "p-x" }, "invalid_input", "The Folder belongs to an unknown Project."],
    [{ folderPath: "/l/Drafts -- Folder" }, "invalid_input", "A Folder must be a direct child of its physical Project or the Velmar root."],
    [{ folderPath: "/l/Alpha -- Project/Notes -- Folder" }, "path_conflict", "The Folder overlaps an existing managed Folder."],
    [{ linkedProjectIds: ["p-x"] }, "invalid_input", "A Folder shortcut names an unknown Project."],
  ])("refuses %j", (change, code, message) => {
    expect(failure(() => createFolderInLayout(saved(), { ...input, ...change }))).toEqual({ code, message });
  });

  it("places a Folder of no Project at the root", () => {
    const next = createFolderInLayout(saved(), { ...input, projectId: null, folderPath: "/l/Drafts -- Folder" });
    expect(next.fileGroups.at(-1)).toMatchObject({ projectId: null, folderPath: "/l/Drafts -- Folder" });
  });
});
