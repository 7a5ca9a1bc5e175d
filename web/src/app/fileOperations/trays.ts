// Moving documents into the Inbox or Backlog folder, putting a tray in a new
// order, and undoing moves between folders: the documents go back and the
// Folders, Projects and boards they left are as they were.
import type { EntryOf, HistoryEntry } from "../../stores/history";
import { leaveCollections, mayGoToTray, movedToTrayToast, trayFolder, trayOrderKey, type Tray } from "../../model/trays";
import { moveFailure } from "../../stores/sidebar";
import { basename, joinPath, parentPath } from "../../platform/paths";

type Settings = Record<string, unknown>;


export interface TrayDeps {
  library(): string | null;
  settings(): Settings;
  updateSettings(patch: Settings): void;
  pathExists(path: string): Promise<boolean>;
  createDirectory(path: string): Promise<unknown>;
  /** Shows the tray folder in the tree once it exists. */
  showTrayFolder(folder: string, tray: Tray): void;
  /** Saves pending edits, moves the document and makes the page follow it; resolves to the new path. */
  relocate(from: string, to: string): Promise<string>;
  record(entry: HistoryEntry, message: string): void;
  newId(): string;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

/** One document moved between folders, as a `groupMove` entry keeps it. */
export interface FileMove {
  from: string;
  to: string;
}

/** What a move between folders keeps to be undone: the Folders, boards and Projects before it. */
export function groupMoveEntry(settings: Settings, undoId: string, fileMoves: FileMove[]): EntryOf<"groupMove"> {
  return { type: "groupMove", undoId, previousGroups: settings.fileGroups, previousBoards: settings.boards, previousProjects: settings.projects, fileMoves };
}

/**
 * Moves documents one by one into the tray's folder (created when missing),
 * out of every Folder, Project link and linked board; one undoable entry.
 * Answers how many moved.
 */
export async function moveToTray(deps: TrayDeps, paths: readonly string[], tray: Tray): Promise<number> {
  const library = deps.library() ?? "";
  if (paths.length === 0) return 0;
  if (!paths.every((path) => mayGoToTray(path, library))) {
    deps.showErrorToast(`Only Markdown files inside the Velmar folder can go to the ${tray}.`);
    return 0;
  }
  const folder = trayFolder(library, tray);
  try {
    if (!(await deps.pathExists(folder))) await deps.createDirectory(folder);
  } catch (error) {
    deps.log(`Creating the ${tray} folder failed:`, error);
    deps.showErrorToast(`Couldn't create the ${tray} folder.`);
    return 0;
  }
  deps.showTrayFolder(folder, tray);
  const before = deps.settings();
  const moves: FileMove[] = [];
  const arrived: string[] = [];
  const sources: string[] = [];
  for (const path of paths) {
    try {
      const to = parentPath(path) === folder ? path : await deps.relocate(path, joinPath(folder, basename(path)));
      if (to !== path) moves.push({ from: path, to });
      arrived.push(to);
      sources.push(path);
    } catch (error) {
      deps.log("Moving a document into a tray failed:", error);
      deps.showErrorToast(moveFailure(error));
      break;
    }
  }
  // Both names: not every list follows a move (Project links keep the old one).
  const left = leaveCollections(deps.settings(), [...sources, ...arrived]);
  if (Object.keys(left).length > 0) deps.updateSettings(left);
  if (moves.length > 0 || Object.keys(left).length > 0) deps.record(groupMoveEntry(before, deps.newId(), moves), movedToTrayToast(arrived.length, tray));
  return arrived.length;
}

/** Puts the tray in the order given; nothing is recorded when it is unchanged. */
export function reorderTray(deps: Pick<TrayDeps, "settings" | "updateSettings" | "record">, tray: Tray, order: readonly string[]): void {
  const key = trayOrderKey(tray);
  const before = deps.settings()[key];
  const previous = Array.isArray(before) ? before : [];
  if (previous.length === order.length && previous.every((path, i) => path === order[i])) return;
  deps.updateSettings({ [key]: [...order] });
  deps.record({ type: "inboxOrder", snapshot: previous, next: [...order], ...(tray === "Backlog" ? { tray } : {}) }, `Reordered ${tray}`);
}

/** The tray's order after documents already in it are dropped before the shown row `index`; null when some are not in it. */
export function droppedOrder(shown: readonly string[], paths: readonly string[], index: number): string[] | null {
  if (!paths.every((path) => shown.includes(path))) return null;
  const rest = shown.filter((path) => !paths.includes(path));
  const at = shown.slice(0, index).filter((path) => !paths.includes(path)).length;
  return [...rest.slice(0, at), ...paths, ...rest.slice(at)];
}

const movesOf = (entry: EntryOf<"groupMove">): FileMove[] =>
  (entry.fileMoves ?? []).filter((move): move is FileMove => typeof (move as FileMove)?.from === "string" && typeof (move as FileMove)?.to === "string");

/** Undo: each document goes back (the last moved first), then the lists it left. */
export async function undoGroupMove(deps: Pick<TrayDeps, "settings" | "updateSettings" | "relocate" | "showErrorToast" | "log">, entry: EntryOf<"groupMove">): Promise<boolean> {
  for (const move of [...movesOf(entry)].reverse()) {
    try {
      await deps.relocate(move.to, move.from);
    } catch (error) {
      deps.log("Moving a document back failed:", error);
      deps.showErrorToast(moveFailure(error));
      return false;
    }
  }
  const restore: Settings = {};
  if (entry.previousGroups !== undefined) restore.fileGroups = entry.previousGroups;
  if (entry.previousBoards !== undefined) restore.boards = entry.previousBoards;
  if (entry.previousProjects !== undefined) restore.projects = entry.previousProjects;
  deps.updateSettings(restore);
  return true;
}

/** The entry that redoes an undone move: the lists as they are now, the moves reversed. */
export function invertGroupMove(settings: Settings, entry: EntryOf<"groupMove">, undoId: string): EntryOf<"groupMove"> {
  return groupMoveEntry(settings, undoId, movesOf(entry).map(({ from, to }) => ({ from: to, to: from })));
}
