import { describe, expect, it } from "vitest";
import { MOVE_TAKEN } from "../../../src/stores/sidebar";
import { droppedOrder, invertGroupMove, moveToTray, reorderTray, undoGroupMove, type TrayDeps } from "../../../src/app/fileOperations/trays";
import type { EntryOf } from "../../../src/stores/history";
import { fileWorld } from "./fileWorld";

const GROUPS = [{ id: "g", filePaths: ["/lib/Work/a.md", "/lib/Work/b.md", "/lib/Work/c.md"] }];
const PROJECTS = [{ id: "p", links: { groupIds: [], folderPaths: [], filePaths: ["/lib/Work/a.md"] }, filePaths: ["/lib/Work/a.md"] }];
const BOARDS = [
  { id: "linked", groupId: "g", columns: [{ id: "c", filePaths: ["/lib/Work/a.md"], cardOrder: [{ kind: "file", filePath: "/lib/Work/a.md" }] }] },
  { id: "own", columns: [{ id: "c", filePaths: ["/lib/Work/a.md"] }] },
];

function trayWorld(files: string[], initial: Record<string, unknown> = {}) {
  const world = fileWorld(files, initial);
  const shown: string[] = [];
  const deps: TrayDeps = { ...world, showTrayFolder: (folder) => void shown.push(folder) };
  return { world, deps, shown };
}

describe("moving documents into a tray", () => {
  it("moves them one by one into the created folder, out of Folders, Project links and linked boards, as one undoable entry", async () => {
    const { world, deps, shown } = trayWorld(["/lib/Work/a.md", "/lib/Work/b.md"], { fileGroups: GROUPS, projects: PROJECTS, boards: BOARDS });
    expect(await moveToTray(deps, ["/lib/Work/a.md", "/lib/Work/b.md"], "Backlog")).toBe(2);
    expect(world.disk).toEqual(new Set(["/lib/Backlog/a.md", "/lib/Backlog/b.md"]));
    expect(shown).toEqual(["/lib/Backlog"]);
    const after = world.settings() as { fileGroups: typeof GROUPS; projects: typeof PROJECTS; boards: typeof BOARDS };
    expect(after.fileGroups[0]!.filePaths).toEqual(["/lib/Work/c.md"]);
    expect(after.projects[0]!.links.filePaths).toEqual([]);
    expect(after.projects[0]!.filePaths).toEqual([]);
    expect(after.boards[0]!.columns[0]).toEqual({ id: "c", filePaths: [], cardOrder: [] });
    // A board of its own, not linked to a Folder or Project, keeps its card (moved along).
    expect(after.boards[1]!.columns[0]!.filePaths).toEqual(["/lib/Backlog/a.md"]);
    expect(world.recorded.map((r) => r.message)).toEqual(["Moved 2 files to Backlog"]);

    expect(await undoGroupMove(deps, world.recorded[0]!.entry as EntryOf<"groupMove">)).toBe(true);
    expect(world.disk).toEqual(new Set(["/lib/Work/a.md", "/lib/Work/b.md"]));
    expect(world.settings().fileGroups).toEqual(GROUPS);
    expect(world.settings().projects).toEqual(PROJECTS);
  });

  it("redoes an undone move with the lists as they were after it", async () => {
    const { world, deps } = trayWorld(["/lib/Work/a.md"], { fileGroups: GROUPS });
    await moveToTray(deps, ["/lib/Work/a.md"], "Inbox");
    expect(world.recorded[0]!.message).toBe("Moved to Inbox");
    const entry = world.recorded[0]!.entry as EntryOf<"groupMove">;
    const redo = invertGroupMove(world.settings(), entry, "r");
    await undoGroupMove(deps, entry);
    await undoGroupMove(deps, redo);
    expect(world.disk).toEqual(new Set(["/lib/Inbox/a.md"]));
    expect((world.settings().fileGroups as typeof GROUPS)[0]!.filePaths).toEqual(["/lib/Work/b.md", "/lib/Work/c.md"]);
  });

  it.each([
    ["a document outside the library", ["/elsewhere/a.md"]],
    ["a file that is not Markdown", ["/lib/Work/photo.png"]],
  ])("refuses %s", async (_what, paths) => {
    const { world, deps } = trayWorld(paths);
    expect(await moveToTray(deps, paths, "Inbox")).toBe(0);
    expect(world.toasts).toEqual(["Only Markdown files inside the Velmar folder can go to the Inbox."]);
    expect(world.disk).toEqual(new Set(paths));
  });

  it("says why when the folder cannot be made or the name is taken, keeping what moved", async () => {
    const failing = trayWorld(["/lib/a.md"]);
    failing.deps.createDirectory = async () => {
      throw new Error("read-only");
    };
    expect(await moveToTray(failing.deps, ["/lib/a.md"], "Backlog")).toBe(0);
    expect(failing.world.toasts).toEqual(["Couldn't create the Backlog folder."]);

    const { world, deps } = trayWorld(["/lib/x/a.md", "/lib/y/b.md", "/lib/Inbox/b.md"]);
    expect(await moveToTray(deps, ["/lib/x/a.md", "/lib/y/b.md"], "Inbox")).toBe(1);
    expect(world.toasts).toEqual([MOVE_TAKEN]);
    expect((world.recorded[0]!.entry as EntryOf<"groupMove">).fileMoves).toEqual([{ from: "/lib/x/a.md", to: "/lib/Inbox/a.md" }]);
  });
});

describe("reordering a tray", () => {
  it("records the Backlog's new order with its toast, and nothing for an unchanged order", () => {
    const world = fileWorld([], { backlogOrder: ["/lib/Backlog/a.md", "/lib/Backlog/b.md"] });
    reorderTray(world, "Backlog", ["/lib/Backlog/a.md", "/lib/Backlog/b.md"]);
    expect(world.recorded).toEqual([]);
    reorderTray(world, "Backlog", ["/lib/Backlog/b.md", "/lib/Backlog/a.md"]);
    expect(world.settings().backlogOrder).toEqual(["/lib/Backlog/b.md", "/lib/Backlog/a.md"]);
    expect(world.recorded).toEqual([
      { entry: { type: "inboxOrder", snapshot: ["/lib/Backlog/a.md", "/lib/Backlog/b.md"], next: ["/lib/Backlog/b.md", "/lib/Backlog/a.md"], tray: "Backlog" }, message: "Reordered Backlog" },
    ]);
  });
});

describe("a drop on a tray", () => {
  it.each([
    ["moves a row up before the row it was dropped on", ["a", "b", "c"], ["c"], 0, ["c", "a", "b"]],
    ["moves a row down past the next one", ["a", "b", "c"], ["a"], 2, ["b", "a", "c"]],
    ["puts several rows together at the end", ["a", "b", "c", "d"], ["a", "c"], 4, ["b", "d", "a", "c"]],
    ["is no reorder when a document is not in the tray", ["a", "b"], ["a", "x"], 0, null],
  ])("%s", (_what, shown, paths, index, order) => {
    expect(droppedOrder(shown, paths, index)).toEqual(order);
  });
});
