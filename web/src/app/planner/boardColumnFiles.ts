// Documents put on a board column: a document the board does not show is
// first brought in (moved into the board's Folder, placed in a Folder of its
// Project, or linked to the Project), and a document made in a column goes
// where the board keeps its documents, under a unique name, with its card
// after the current document's card.
import type { BoardRecord, FolderRecord } from "../../model/appState/types";
import { addProjectLink } from "../../model/projectLayout";
import {
  boardProjectId, boardShowsFile, columnCards, isOrganized, placeFileInProjectFolder, projectFolders, type BoardScopeContext,
} from "../../model/planner";
import type { BoardOperations } from "../../stores/boards/boardOperations";
import { boardScopeContext } from "../../stores/boards/scopeContext";
import type { CardPlacement } from "../layoutOperations/documentPlacement";

type Settings = Record<string, unknown>;
const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export const NEEDS_LINKED_FOLDER = "Add this file to the linked Folder before placing it on that Board.";
export const NEEDS_PROJECT_FOLDER = "Move this file into a Folder in this Project before placing it on that Board.";
export const CREATE_FAILED = "Couldn't create file. Check the name and try again.";
/** The Folder that takes documents made on a board that belongs to no Project, when the current one is in none. */
export const UNDEFINED_FOLDER = "Undefined";

export interface BoardColumnDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  boards: Pick<BoardOperations, "placeFileCard">;
  activeFile(): string | null;
  showErrorToast(text: string): void;
  /** The layout's document move into a Folder, placing the card in the same state change. */
  moveIntoFolder(path: string, folderId: string, card: CardPlacement): Promise<void>;
  /** A new, empty Folder of the Projects (none for a Folder outside Projects). */
  createFolder(name: string, projectIds: string[]): Promise<{ created: boolean; groupId: string; folderPath: string }>;
  /** Creates and opens a document under a unique name in the folder; its path, or null (the reason was shown). */
  createUnique(folder: string, name: string): Promise<string | null>;
  /** The Today panel is open: a new document is planned for today too. */
  todayOpen(): boolean;
  addToToday(path: string): void;
  /** Puts a new document into the file tree and, when given, a Folder's list at an index. */
  placeNewDocument(path: string, folder: string, group: { id: string; index: number } | null): void;
}

/**
 * The Folder of a Project that takes its documents: one holding the current
 * document, else the first shown on the board, else the first; only Folders
 * with a folder on disk when one is needed.
 */
function projectFolderFor(projectId: string, context: BoardScopeContext, settings: Settings, activeFile: string | null, onDisk = true): FolderRecord | undefined {
  const folders = projectFolders(projectId, context).filter((folder) => !onDisk || !!folder.folderPath);
  const hidden = new Set(((settings.boardHiddenFolders ?? {}) as Record<string, string[]>)[projectId] ?? []);
  return (
    folders.find((folder) => activeFile !== null && folder.filePaths.includes(activeFile)) ?? folders.find((folder) => !hidden.has(folder.id)) ?? folders[0]
  );
}

/** Places a document's card on a column, bringing the document in first when the board does not show it. */
export async function addFileToBoardColumn(deps: BoardColumnDeps, boardId: string, columnId: string, path: string, index: number, record: boolean): Promise<boolean> {
  const settings = deps.settings();
  const board = list<BoardRecord>(settings.boards).find((b) => b.id === boardId);
  if (!board?.columns.some((column) => column.id === columnId)) return false;
  const context = boardScopeContext(settings);
  if (boardShowsFile(board, path, context)) return deps.boards.placeFileCard(boardId, columnId, path, index, record);
  const projectId = boardProjectId(board, context.projects);
  const folder =
    board.groupId !== undefined
      ? context.folders.find((f) => f.id === board.groupId)
      : projectId !== undefined
        ? projectFolderFor(projectId, context, settings, deps.activeFile(), isOrganized(context))
        : undefined;
  const card = { boardId, columnId, index };
  if (folder?.folderPath && isOrganized(context)) {
    await deps.moveIntoFolder(path, folder.id, card);
    return true;
  }
  if (projectId === undefined) {
    deps.showErrorToast(NEEDS_LINKED_FOLDER);
    return false;
  }
  if (isOrganized(context)) {
    deps.showErrorToast(NEEDS_PROJECT_FOLDER);
    return false;
  }
  // Before organizing, a Folder is a list of documents and a Project a set of links.
  if (folder) {
    const ids = projectFolders(projectId, context).map((f) => f.id);
    deps.updateSettings({ fileGroups: placeFileInProjectFolder(path, { folders: context.folders, projectFolderIds: [folder.id, ...ids.filter((id) => id !== folder.id)], selectedPaths: [] }) });
  } else {
    deps.updateSettings({ projects: addProjectLink(context.projects, [projectId], { filePath: path }, context.folders) });
  }
  return deps.boards.placeFileCard(boardId, columnId, path, index, record);
}

/** Where a document made in a column goes: an existing Folder, the Project's folder, or a Folder to make first. */
export type ColumnFileTarget =
  | { kind: "folder"; folder: FolderRecord }
  | { kind: "project"; folderPath: string }
  | { kind: "newFolder"; name: string; projectIds: string[] };

/** A Folder name not yet used: the name, else the name with " 2", " 3", … */
export function freeFolderName(name: string, folders: readonly FolderRecord[]): string {
  const taken = new Set(folders.map((f) => f.name.toLocaleLowerCase()));
  if (!taken.has(name.toLocaleLowerCase())) return name;
  let n = 2;
  while (taken.has(`${name} ${n}`.toLocaleLowerCase())) n += 1;
  return `${name} ${n}`;
}

export function columnFileTarget(board: BoardRecord, settings: Settings, activeFile: string | null): ColumnFileTarget {
  const context = boardScopeContext(settings);
  const own = board.groupId !== undefined ? context.folders.find((f) => f.id === board.groupId && !!f.folderPath) : undefined;
  if (own) return { kind: "folder", folder: own };
  const projectId = boardProjectId(board, context.projects);
  if (projectId !== undefined) {
    const folder = projectFolderFor(projectId, context, settings, activeFile);
    if (folder) return { kind: "folder", folder };
    const project = context.projects.find((p) => p.id === projectId)!;
    // Every Project of an organized layout has its folder; before organizing, one may have none.
    if (project.folderPath) return { kind: "project", folderPath: project.folderPath };
    return { kind: "newFolder", name: freeFolderName(project.name, [...context.folders, ...list<FolderRecord>(settings.disconnectedGroups)]), projectIds: [projectId] };
  }
  // A board of no Project: the current document's Folder, else "Undefined".
  const current = context.folders.find((f) => !!f.folderPath && activeFile !== null && f.filePaths.includes(activeFile));
  const undefinedFolder = context.folders.find((f) => !!f.folderPath && f.name === UNDEFINED_FOLDER);
  const folder = current ?? undefinedFolder;
  return folder ? { kind: "folder", folder } : { kind: "newFolder", name: UNDEFINED_FOLDER, projectIds: [] };
}

/** The new-file row of a column: answers whether the document was made (a failure has been shown). */
export async function createFileInColumn(deps: BoardColumnDeps, boardId: string, columnId: string, name: string): Promise<boolean> {
  const settings = deps.settings();
  const board = list<BoardRecord>(settings.boards).find((b) => b.id === boardId);
  const column = board?.columns.find((c) => c.id === columnId);
  if (!board || !column || name.trim() === "") return false;
  const activeFile = deps.activeFile();
  // The card goes after the current document's card, else at the end.
  const cards = columnCards(column);
  const after = activeFile === null ? -1 : cards.findIndex((card) => card.kind === "file" && card.filePath === activeFile);
  const index = after >= 0 ? after + 1 : cards.length;
  try {
    const target = columnFileTarget(board, settings, activeFile);
    let folder: FolderRecord | null = target.kind === "folder" ? target.folder : null;
    let directory = target.kind === "project" ? target.folderPath : (folder?.folderPath ?? "");
    if (target.kind === "newFolder") {
      const made = await deps.createFolder(target.name, target.projectIds);
      if (!made.created) return false;
      directory = made.folderPath;
      folder = list<FolderRecord>(deps.settings().fileGroups).find((f) => f.id === made.groupId) ?? null;
    }
    if (directory === "") throw new Error("The board's folder is not on disk.");
    const path = await deps.createUnique(directory, name);
    if (path === null) return false;
    const placeAt = folder ? folder.filePaths.indexOf(activeFile ?? "") : -1;
    deps.placeNewDocument(path, directory, folder ? { id: folder.id, index: placeAt >= 0 ? placeAt + 1 : folder.filePaths.length } : null);
    deps.boards.placeFileCard(boardId, columnId, path, index, false);
    if (deps.todayOpen()) deps.addToToday(path);
    return true;
  } catch (error) {
    console.error("Failed to create file:", error);
    deps.showErrorToast(CREATE_FAILED);
    return false;
  }
}
