// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../../../src/model/appState/types";
import { columnCards, defaultColumns } from "../../../src/model/planner";
import { createStateCell } from "../../../src/stores/activation";
import { BoardOperations } from "../../../src/stores/boards/boardOperations";
import { AppHistory } from "../../../src/stores/history";
import { NoticeCenter } from "../../../src/stores/notices";
import {
  addFileToBoardColumn, columnFileTarget, createFileInColumn, CREATE_FAILED, freeFolderName, NEEDS_LINKED_FOLDER, NEEDS_PROJECT_FOLDER, type BoardColumnDeps,
} from "../../../src/app/planner/boardColumnFiles";

const project = (id: string, name: string, folderPath?: string): ProjectRecord => ({
  id, name, createdAt: "", groupIds: [], folderPaths: [], filePaths: [], ...(folderPath ? { folderPath } : {}),
});
const folder = (id: string, name: string, projectId: string | undefined, folderPath: string, filePaths: string[] = []): FolderRecord =>
  ({ id, name, folderPath, filePaths, ...(projectId ? { projectId } : {}) }) as FolderRecord;
const board = (id: string, extra: Partial<BoardRecord>): BoardRecord => ({ id, name: id, createdAt: "", columns: defaultColumns(id), ...extra });

const ORGANIZED = { migrationStatus: "organized" };
const PENDING = { migrationStatus: "pending" };

function setup(data: { folders?: FolderRecord[]; projects?: ProjectRecord[]; layout?: object; activeFile?: string | null; boards?: BoardRecord[] } = {}) {
  const settings = createStateCell<Record<string, unknown>>({
    projects: data.projects ?? [project("p", "Garden", "/lib/Garden")],
    fileGroups: data.folders ?? [],
    projectLayout: data.layout ?? ORGANIZED,
    boards: data.boards ?? [
      board("board-default", { role: "default" }),
      board("board-project-p", { role: "default", projectId: "p" }),
      board("board-folder", { role: "linked-group", groupId: "g" }),
    ],
  });
  const updateSettings = (patch: Record<string, unknown>) => settings.update((s) => ({ ...s, ...patch }));
  const notices = new NoticeCenter<any>();
  const history = new AppHistory(notices);
  const boards = new BoardOperations({ settings: () => settings.get(), updateSettings, history, showErrorToast: () => undefined, now: () => 1, uuid: () => "u" });
  const toasts: string[] = [];
  const created: string[] = [];
  const deps: BoardColumnDeps = {
    settings: () => settings.get(),
    updateSettings,
    boards,
    activeFile: () => data.activeFile ?? null,
    showErrorToast: (text) => toasts.push(text),
    moveIntoFolder: vi.fn(async () => undefined),
    createFolder: vi.fn(async (name: string, projectIds: string[]) => {
      const made = folder(`g-${name}`, name, projectIds[0], `/lib/Garden/${name}`);
      updateSettings({ fileGroups: [...(settings.get().fileGroups as FolderRecord[]), made] });
      return { created: true, groupId: made.id, folderPath: made.folderPath! };
    }),
    createUnique: vi.fn(async (dir: string, name: string) => {
      const path = `${dir}/${name}.md`;
      created.push(path);
      return path;
    }),
    todayOpen: () => false,
    addToToday: vi.fn(),
    placeNewDocument: vi.fn((path: string, _dir: string, group: { id: string; index: number } | null) => {
      if (!group) return;
      updateSettings({
        fileGroups: (settings.get().fileGroups as FolderRecord[]).map((f) => (f.id === group.id ? { ...f, filePaths: [...f.filePaths.slice(0, group.index), path, ...f.filePaths.slice(group.index)] } : f)),
      });
    }),
  };
  const cards = (boardId: string, columnId = `${boardId}-todo`) =>
    columnCards((settings.get().boards as BoardRecord[]).find((b) => b.id === boardId)!.columns.find((c) => c.id === columnId)!).map((c) => c.filePath);
  return { settings, deps, toasts, created, cards, history, notices };
}

describe("where a document made in a board column goes", () => {
  const folders = [folder("g", "Beds", "p", "/lib/Garden/Beds", ["/lib/Garden/Beds/a.md"]), folder("h", "Seeds", "p", "/lib/Garden/Seeds", ["/lib/Garden/Seeds/s.md"])];
  it.each([
    ["a Folder board: its Folder", "board-folder", folders, ORGANIZED, null, { kind: "folder", id: "g" }],
    ["a Project board: the Folder holding the current document", "board-project-p", folders, ORGANIZED, "/lib/Garden/Seeds/s.md", { kind: "folder", id: "h" }],
    ["a Project board: else its first Folder", "board-project-p", folders, ORGANIZED, null, { kind: "folder", id: "g" }],
    ["a Project board without Folders, organized: the Project folder", "board-project-p", [], ORGANIZED, null, { kind: "project", folderPath: "/lib/Garden" }],
    ["a Project board without Folders before organizing: still the Project folder", "board-project-p", [], PENDING, null, { kind: "project", folderPath: "/lib/Garden" }],
    ["a board of no Project: the current document's Folder", "board-default", folders, ORGANIZED, "/lib/Garden/Seeds/s.md", { kind: "folder", id: "h" }],
    ["a board of no Project, the current document in no Folder: a new Folder Undefined", "board-default", folders, ORGANIZED, "/lib/x.md", { kind: "newFolder", name: "Undefined", projectIds: [] }],
  ] as const)("%s", (_what, boardId, shown, layout, activeFile, expected) => {
    const { settings } = setup({ folders: [...shown], layout });
    const target = columnFileTarget((settings.get().boards as BoardRecord[]).find((b) => b.id === boardId)!, settings.get(), activeFile);
    expect("folder" in target ? { kind: target.kind, id: target.folder.id } : target).toEqual(expected);
  });

  it("a new Folder's name is numbered while taken, in any letters", () => {
    expect(freeFolderName("Garden", [folder("a", "garden", "p", "/x"), folder("b", "Garden 2", "p", "/y")])).toBe("Garden 3");
    expect(freeFolderName("Garden", [])).toBe("Garden");
  });
});

describe("making a document in a column", () => {
  it("puts it in the Folder after the current document, its card after the current card, and plans it for today while Today is open", async () => {
    const { settings, deps, cards } = setup({
      folders: [folder("g", "Beds", "p", "/lib/Garden/Beds", ["/lib/Garden/Beds/a.md", "/lib/Garden/Beds/b.md"])],
      activeFile: "/lib/Garden/Beds/a.md",
    });
    deps.todayOpen = () => true;
    await addFileToBoardColumn(deps, "board-folder", "board-folder-todo", "/lib/Garden/Beds/a.md", 0, false);
    await addFileToBoardColumn(deps, "board-folder", "board-folder-todo", "/lib/Garden/Beds/b.md", 1, false);
    expect(await createFileInColumn(deps, "board-folder", "board-folder-todo", "Compost")).toBe(true);
    expect(cards("board-folder")).toEqual(["/lib/Garden/Beds/a.md", "/lib/Garden/Beds/Compost.md", "/lib/Garden/Beds/b.md"]);
    expect((settings.get().fileGroups as FolderRecord[])[0]!.filePaths).toEqual(["/lib/Garden/Beds/a.md", "/lib/Garden/Beds/Compost.md", "/lib/Garden/Beds/b.md"]);
    expect(deps.addToToday).toHaveBeenCalledWith("/lib/Garden/Beds/Compost.md");
  });

  it("makes the Folder named after the Project first when the board has nowhere else to put it", async () => {
    const { deps, created, cards } = setup({ layout: PENDING, projects: [project("p", "Garden")], folders: [folder("x", "Garden", undefined, "/lib/Garden-old")] });
    expect(await createFileInColumn(deps, "board-project-p", "board-project-p-doing", "Plan")).toBe(true);
    expect(deps.createFolder).toHaveBeenCalledWith("Garden 2", ["p"]);
    expect(created).toEqual(["/lib/Garden/Garden 2/Plan.md"]);
    expect(cards("board-project-p", "board-project-p-doing")).toEqual(["/lib/Garden/Garden 2/Plan.md"]);
  });

  it("says so when the document cannot be made", async () => {
    const { deps, toasts, cards } = setup({ folders: [folder("g", "Beds", "p", "/lib/Garden/Beds")] });
    deps.createUnique = async () => {
      throw new Error("disk full");
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(await createFileInColumn(deps, "board-folder", "board-folder-todo", "Plan")).toBe(false);
    expect(toasts).toEqual([CREATE_FAILED]);
    expect(cards("board-folder")).toEqual([]);
  });
});

describe("placing a document on a column", () => {
  it("a document the board shows gets its card at the index, with an undo entry when asked", async () => {
    const { deps, cards, history, notices } = setup();
    expect(await addFileToBoardColumn(deps, "board-default", "board-default-todo", "/lib/a.md", 0, true)).toBe(true);
    expect(cards("board-default")).toEqual(["/lib/a.md"]);
    expect(history.getState().undo.map((e) => e.type)).toEqual(["boardMove"]);
    expect(notices.getState().undoToast?.message).toBe("Moved board file");
  });

  it("a document from elsewhere moves into the Folder of a Folder board, the card placed with the move", async () => {
    const { deps, cards } = setup({ folders: [folder("g", "Beds", "p", "/lib/Garden/Beds")] });
    await addFileToBoardColumn(deps, "board-folder", "board-folder-done", "/lib/loose.md", 2, false);
    expect(deps.moveIntoFolder).toHaveBeenCalledWith("/lib/loose.md", "g", { boardId: "board-folder", columnId: "board-folder-done", index: 2 });
    expect(cards("board-folder", "board-folder-done")).toEqual([]);
  });

  it.each([
    ["a board of no Project whose Folder is gone", "board-folder", ORGANIZED, NEEDS_LINKED_FOLDER],
    ["a Project board without a Folder to move into, organized", "board-project-p", ORGANIZED, NEEDS_PROJECT_FOLDER],
  ] as const)("refuses %s", async (_what, boardId, layout, text) => {
    const { deps, toasts, cards } = setup({ layout });
    expect(await addFileToBoardColumn(deps, boardId, `${boardId}-todo`, "/elsewhere/x.md", 0, false)).toBe(false);
    expect(toasts).toEqual([text]);
    expect(cards(boardId)).toEqual([]);
  });

  it("before organizing, a document is linked to the Project (or put in its Folder's list) and placed", async () => {
    const linked = setup({ layout: PENDING, projects: [project("p", "Garden")] });
    await addFileToBoardColumn(linked.deps, "board-project-p", "board-project-p-todo", "/elsewhere/x.md", 0, false);
    expect((linked.settings.get().projects as ProjectRecord[])[0]!.filePaths).toEqual(["/elsewhere/x.md"]);
    expect(linked.cards("board-project-p")).toEqual(["/elsewhere/x.md"]);

    const listed = setup({ layout: PENDING, projects: [project("p", "Garden")], folders: [folder("g", "Beds", "p", "", ["/b.md"])] });
    await addFileToBoardColumn(listed.deps, "board-project-p", "board-project-p-todo", "/elsewhere/x.md", 0, false);
    expect((listed.settings.get().fileGroups as FolderRecord[])[0]!.filePaths).toEqual(["/elsewhere/x.md", "/b.md"]);
    expect(listed.cards("board-project-p")).toEqual(["/elsewhere/x.md"]);
  });
});
