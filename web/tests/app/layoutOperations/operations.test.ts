import { describe, expect, it } from "vitest";
import { LayoutOperations, PROJECT_NAME_TAKEN } from "../../../src/app/layoutOperations/operations";
import type { LayoutOperation, LayoutRunner } from "../../../src/app/layoutOperations/runner";
import { takeFolderStarter } from "../../../src/views/outline/folderStarter";
import { basename } from "../../../src/platform/paths";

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

const file = (path: string) => ({ name: basename(path), path, type: "file" });
// What the folders added in these tests hold; any other holds `a.md`.
const listings: Record<string, unknown[]> = {
  Empty: [file("/l/Empty/notes.txt"), { name: "sub", path: "/l/Empty/sub", type: "folder", children: [file("/l/Empty/sub/a.png")] }],
  Locked: [{ name: "sub", path: "/l/Locked/sub", type: "folder", children: [file("/l/Locked/sub/diary.mdlock")] }],
};

/** The operation each call hands the runner, not run; `onDisk` are the paths that exist. */
function capture(onDisk: string[] = [], state: () => Record<string, unknown> = record, busy: string[] = []) {
  const ops: LayoutOperation[] = [];
  const refused: string[] = [];
  const renames: unknown[] = [];
  const followed: unknown[][] = [];
  const runner = { run: async (op: LayoutOperation) => (ops.push(op), true), refuse: (text: string) => refused.push(text) } as unknown as LayoutRunner;
  const operations = new LayoutOperations({
    runner,
    client: { pathExists: async (path: string) => onDisk.includes(path), readDirectory: async (path: string) => ({ name: basename(path), path, type: "folder", children: listings[basename(path)] ?? [file(`${path}/a.md`)] }) } as never,
    state,
    library: () => "/l",
    newId: () => "id",
    now: () => new Date(0),
    followInPlace: async (...args: unknown[]) => (followed.push(args), () => undefined),
    pathBusy: (paths) => paths.some((path) => busy.includes(path)),
    recordArchive: () => undefined,
    recording: (work) => work(),
    recordRename: (...rename: unknown[]) => renames.push(rename),
  });
  return { operations, op: () => ops.at(-1)!, ops, refused, renames, followed };
}

describe("layout operations", () => {
  it("renames a Project, its folder and its default board, and refuses a name taken in another case", async () => {
    const { operations, op } = capture();
    await operations.renameProject("a", " Gamma ");
    expect(op().refuse!()).toBeNull();
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project", toPath: "/l/Gamma -- Project" }]);
    const changed = op().change(record(), {} as never) as ReturnType<typeof record>;
    expect(changed.projects[0]!.name).toBe("Gamma");
    expect(changed.boards[0]!.name).toBe("Gamma");
    await operations.renameProject("a", "beta");
    expect(op().refuse!()).toBe(PROJECT_NAME_TAKEN);
  });

  it("renames Project and Folder folders with the separator the setting names", async () => {
    const { operations, op } = capture([], () => ({ ...record(), layoutFolderSeparator: "—" }));
    await operations.renameProject("a", "Gamma");
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project", toPath: "/l/Gamma — Project" }]);
    await operations.renameFolder("f", "Ideas");
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project/Notes -- Folder", toPath: "/l/Alpha -- Project/Ideas — Folder" }]);
  });

  it("moves a Folder into another Project, which then holds it instead of linking it", async () => {
    const { operations, op } = capture();
    await operations.moveFolderToProject("f", "b");
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project/Notes -- Folder", toPath: "/l/Beta -- Project/Notes -- Folder" }]);
    const changed = op().change(record(), {} as never) as ReturnType<typeof record>;
    expect(changed.fileGroups[0]!.projectId).toBe("b");
    expect(changed.projects[1]!.links.groupIds).toEqual([]);
    expect(changed.projects[0]!.links.groupIds).toEqual(["f"]);
  });

  it("disconnects a Folder to the root; its Project keeps a link", async () => {
    const { operations, op } = capture();
    await operations.disconnectFolder("f");
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Alpha -- Project/Notes -- Folder", toPath: "/l/Notes -- Folder" }]);
    const changed = op().change({ ...record(), projects: [{ ...record().projects[0]!, groupIds: [], links: { groupIds: [], folderPaths: [], filePaths: [] } }] }, {} as never) as any;
    expect(changed.fileGroups).toEqual([]);
    expect(changed.projectLayout.disconnectedGroups).toEqual([expect.objectContaining({ id: "f", projectId: null })]);
    expect(changed.projects[0].links.groupIds).toEqual(["f"]);
  });

  it("names the Project whose marker a Folder rename or move cannot find, and archives in its own words", async () => {
    const { operations, op } = capture(["/l/Archived"]);
    await operations.renameFolder("f", "Ideas");
    expect(op().markers({} as never).map((check) => check.missingText)).toEqual([undefined, "This Folder's Project folder could not be verified."]);
    await operations.moveFolderToProject("f", "b");
    expect(op().markers({} as never).map((check) => check.missingText)).toEqual([undefined, "The destination Project folder could not be verified."]);
    await operations.archiveDocument("/l/Alpha -- Project/x.md");
    expect([op().publishingText, op().transferText!("the export"), op().unchangedText]).toEqual([
      "Wait for the Socials update to finish before archiving this document.",
      "Wait for the export to finish before archiving this document.",
      "Velmar couldn't record this move in its saved state. Try again.",
    ]);
    await operations.restoreDocument("/l/Archived/x.md", "/l/Alpha -- Project/x.md", "/l");
    expect([op().publishingText, op().transferText!("the backup")]).toEqual([
      "Wait for the Socials update to finish before restoring this document.",
      "Wait for the backup to finish before restoring this document.",
    ]);
  });

  it("follows an archive in place, naming where each document the transaction rewrote lies now", async () => {
    const { operations, op, followed } = capture(["/l/Archived"]);
    await operations.archiveDocument("/l/Alpha -- Project/x.md");
    const remaps = await op().remaps!({} as never);
    const write = (path: string) => ({ path, expectedRevision: "r", text: "" });
    const documentWrites = [write("/l/Alpha -- Project/x.md"), write("/l/Alpha -- Project/x/notes.md"), write("/l/other.md")];
    await op().applyInPlace!({}, { envelope: "envelope", documentWrites } as never, remaps);
    expect(followed).toEqual([
      [remaps, "envelope", ["/l/Archived/Archived 1 Jan 1970 x.md", "/l/Archived/Archived 1 Jan 1970 x/notes.md", "/l/other.md"]],
    ]);
  });

  it("refuses to archive or restore a document while a rename, move, lock change or archive holds it or its Resources folder", async () => {
    const { operations, op } = capture(["/l/Archived"], record, ["/l/Alpha -- Project/x", "/l/Archived/y.md"]);
    await operations.archiveDocument("/l/Alpha -- Project/x.md");
    expect(op().refuse!()).toBe("Wait for the current file operation to finish before archiving this document.");
    await operations.restoreDocument("/l/Archived/y.md", "/l/Alpha -- Project/y.md", "/l");
    expect(op().refuse!()).toBe("Wait for the current file operation to finish before restoring this document.");
    await operations.archiveDocument("/l/Alpha -- Project/z.md");
    expect(op().refuse!()).toBeNull();
  });

  it("adds a plain folder to a Project as an expanded Folder", async () => {
    const { operations, op } = capture();
    await operations.addFolderToProject("/l/Drafts", "b");
    expect(op().refuse!()).toBeNull();
    expect(await op().remaps!({} as never)).toEqual([{ fromPath: "/l/Drafts", toPath: "/l/Beta -- Project/Drafts -- Folder" }]);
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
    // Locked documents at any depth are Markdown files as well.
    await operations.addFolderToProject("/l/Locked", "b");
    op().committed!({}, {} as never);
    expect(takeFolderStarter()).toBeNull();
  });

  describe("renames recorded for Undo, and their Undo and Redo", () => {
    const folder = "/l/Alpha -- Project/Notes -- Folder";
    const journal = "/l/Alpha -- Project/Journal -- Folder";

    it("records a committed rename with both names and folders; Undo and Redo run unrecorded", async () => {
      const { operations, op, renames } = capture();
      await operations.renameFolder("f", "Journal");
      op().committed!({}, {} as never);
      await operations.renameProject("a", "Gamma");
      op().committed!({}, {} as never);
      expect(renames).toEqual([
        [{ kind: "folder", id: "f", fromName: "Notes", toName: "Journal" }, folder, journal],
        [{ kind: "project", id: "a", fromName: "Alpha", toName: "Gamma" }, "/l/Alpha -- Project", "/l/Gamma -- Project"],
      ]);
      await operations.renameFolder("f", "Journal", undefined, false);
      op().committed!({}, {} as never);
      expect(renames).toHaveLength(2);
    });

    it.each([
      ["a Folder, back to its old name", { kind: "folder" as const, id: "f", fromName: "Journal", toName: "Notes" }, "undo" as const, "Journal"],
      ["a Folder, again to its new name", { kind: "folder" as const, id: "f", fromName: "Notes", toName: "Journal" }, "redo" as const, "Journal"],
      ["a Project, back to its old name", { kind: "project" as const, id: "a", fromName: "Omega", toName: "Alpha" }, "undo" as const, "Omega"],
    ])("renames %s, and only that", async (_what, rename, direction, wanted) => {
      const { operations, op, ops, renames, refused } = capture();
      expect(await operations.renameAgain(rename, direction)).toBe(true);
      expect(ops).toHaveLength(1);
      expect(op().refuse!()).toBeNull();
      const changed = op().change(record(), {} as never) as ReturnType<typeof record>;
      const named = rename.kind === "folder" ? changed.fileGroups[0]! : changed.projects[0]!;
      expect(named.name).toBe(wanted);
      op().committed!({}, {} as never);
      expect([renames, refused]).toEqual([[], []]);
    });

    it.each([
      ["renamed again since", { kind: "folder" as const, id: "f", fromName: "Drafts", toName: "Journal" }, "Couldn't undo the rename. The Folder “Journal” is gone or was renamed since."],
      ["gone", { kind: "project" as const, id: "zz", fromName: "Old", toName: "Alpha" }, "Couldn't undo the rename. The Project “Alpha” is gone or was renamed since."],
    ])("says so and changes nothing when the Folder or Project was %s", async (_what, rename, text) => {
      const { operations, ops, refused } = capture();
      expect(await operations.renameAgain(rename, "undo")).toBe(false);
      expect(ops).toEqual([]);
      expect(refused).toEqual([text]);
    });

    it.each([
      ["another Folder's name", "folder", "Drafts", [], "Couldn't undo the rename. A folder with that name already exists."],
      ["a folder on disk", "folder", "Old", ["/l/Alpha -- Project/Old -- Folder"], "Couldn't undo the rename. A folder with that name already exists. Choose a different folder name."],
      ["another Project's name", "project", "beta", [], "Couldn't undo the rename. A project with that name already exists."],
      ["a Project folder on disk", "project", "Old", ["/l/Old -- Project"], "Couldn't undo the rename. A Project folder with that name already exists."],
    ])("refuses an Undo whose old name is taken by %s, saying so", async (_what, kind, fromName, onDisk, text) => {
      const withDrafts = () => ({ ...record(), fileGroups: [...record().fileGroups, { id: "d", name: "Drafts", folderPath: "/l/Drafts -- Folder", projectId: null, filePaths: [] }] });
      const { operations, op, refused } = capture(onDisk, withDrafts);
      const rename = kind === "folder" ? { kind: "folder" as const, id: "f", fromName, toName: "Notes" } : { kind: "project" as const, id: "a", fromName, toName: "Alpha" };
      await operations.renameAgain(rename, "undo");
      // The runner says the refusal through the operation, before anything changes.
      op().sayRefusal!(op().refuse!()!);
      expect(refused).toEqual([text]);
    });
  });
});
