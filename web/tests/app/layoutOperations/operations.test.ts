import { describe, expect, it } from "vitest";
import { LayoutOperations, PROJECT_NAME_TAKEN } from "../../../src/app/layoutOperations/operations";
import type { LayoutOperation, LayoutRunner } from "../../../src/app/layoutOperations/runner";
import { takeFolderStarter } from "../../../src/views/outline/folderStarter";

const record = () => ({
  homeFolder: "/l",
  projects: [
    { id: "a", name: "Alpha", folderPath: "/l/Alpha -- Project", defaultBoardId: "b-a", groupIds: ["f"], links: { groupIds: ["f"], folderPaths: [], filePaths: [] } },
    { id: "b", name: "Beta", folderPath: "/l/Beta -- Project", groupIds: ["f"], links: { groupIds: ["f"], folderPaths: [], filePaths: [] } },
  ],
  fileGroups: [{ id: "f", name: "Notes", folderPath: "/l/Alpha -- Project/Notes -- Folder", projectId: "a", filePaths: [] }],
  boards: [{ id: "b-a", name: "Alpha", columns: [] }],
  projectLayout: { migrationStatus: "organized", disconnectedGroups: [] },
});

/** The operation each call hands the runner, not run. */
function capture() {
  const ops: LayoutOperation[] = [];
  const runner = { run: async (op: LayoutOperation) => (ops.push(op), true), refuse: () => undefined } as unknown as LayoutRunner;
  const operations = new LayoutOperations({
    runner,
    client: { pathExists: async () => false, listTransferMarkdownInventory: async (path: string) => (path.endsWith("Empty") ? [] : [`${path}/a.md`]) } as never,
    state: record,
    library: () => "/l",
    newId: () => "id",
    now: () => new Date(0),
    followInPlace: () => undefined,
    recordArchive: () => undefined,
  });
  return { operations, op: () => ops.at(-1)! };
}

describe("layout operations", () => {
  it("renames a Project, its folder and its default board, and refuses a name taken in another case", async () => {
    const { operations, op } = capture();
    await operations.renameProject("a", " Gamma ");
    expect(op().refuse!()).toBeNull();
    expect(await op().remaps({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project", toPath: "/l/Gamma -- Project" }]);
    const changed = op().change(record(), {} as never) as ReturnType<typeof record>;
    expect(changed.projects[0]!.name).toBe("Gamma");
    expect(changed.boards[0]!.name).toBe("Gamma");
    await operations.renameProject("a", "beta");
    expect(op().refuse!()).toBe(PROJECT_NAME_TAKEN);
  });

  it("moves a Folder into another Project, which then holds it instead of linking it", async () => {
    const { operations, op } = capture();
    await operations.moveFolderToProject("f", "b");
    expect(await op().remaps({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project/Notes -- Folder", toPath: "/l/Beta -- Project/Notes -- Folder" }]);
    const changed = op().change(record(), {} as never) as ReturnType<typeof record>;
    expect(changed.fileGroups[0]!.projectId).toBe("b");
    expect(changed.projects[1]!.links.groupIds).toEqual([]);
    expect(changed.projects[0]!.links.groupIds).toEqual(["f"]);
  });

  it("disconnects a Folder to the root; its Project keeps a link", async () => {
    const { operations, op } = capture();
    await operations.disconnectFolder("f");
    expect(await op().remaps({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project/Notes -- Folder", toPath: "/l/Notes -- Folder" }]);
    const changed = op().change({ ...record(), projects: [{ ...record().projects[0]!, groupIds: [], links: { groupIds: [], folderPaths: [], filePaths: [] } }] }, {} as never) as any;
    expect(changed.fileGroups).toEqual([]);
    expect(changed.projectLayout.disconnectedGroups).toEqual([expect.objectContaining({ id: "f", projectId: null })]);
    expect(changed.projects[0].links.groupIds).toEqual(["f"]);
  });

  it("adds a plain folder to a Project as an expanded Folder", async () => {
    const { operations, op } = capture();
    await operations.addFolderToProject("/l/Drafts", "b");
    expect(op().refuse!()).toBeNull();
    expect(await op().remaps({} as never)).toEqual([{ fromPath: "/l/Drafts", toPath: "/l/Beta -- Project/Drafts -- Folder" }]);
    const changed = op().change(record(), {} as never) as any;
    expect(changed.fileGroups.at(-1)).toMatchObject({ id: "group-id", name: "Drafts", projectId: "b", folderPath: "/l/Beta -- Project/Drafts -- Folder" });
    expect(changed.expandedGroups).toEqual(["group-id"]);
    op().committed!({}, {} as never);
    expect(takeFolderStarter()).toBeNull();
    await operations.addFolderToProject("/l/Notes", "b");
    expect(op().refuse!()).toBe("A Folder named “Notes” already exists.");
    // A folder without any Markdown document asks for its first one's name after the reload.
    await operations.addFolderToProject("/l/Empty", "b");
    op().committed!({}, {} as never);
    expect(takeFolderStarter()).toEqual({ folderPath: "/l/Beta -- Project/Empty -- Folder", folderName: "Empty" });
  });
});
