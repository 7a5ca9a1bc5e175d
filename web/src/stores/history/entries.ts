// The kinds of change the application history can undo, with what each keeps.
// Snapshots are opaque here: the modules that make them restore them.
import { basename } from "../../platform/paths";

export type PanelArea = "notes" | "tasks" | "resources";

export interface DocumentEditEntry { type: "documentEdit"; undoId: string; filePath: string }
export interface FileTreeEntry { type: "fileTree"; snapshot: unknown }
export interface ListEntry<T extends "nextFiles" | "quickLinks" | "inboxLinks" | "inboxSnoozes"> { type: T; snapshot: unknown; next: unknown }
export interface InboxOrderEntry { type: "inboxOrder"; snapshot: unknown; next: unknown; tray?: unknown }
export interface PanelTrashEntry { type: "panelTrash"; filePath: string; area: PanelArea; itemIds: string[]; deletedAt: string; recordedAt?: number }
export interface PanelGroupsEntry {
  type: "panelGroups";
  filePath: string;
  area: PanelArea;
  before: unknown;
  after: unknown;
  names: { before: unknown; after: unknown };
  added: unknown;
  recordedAt?: number;
}
export interface PanelItemMoveEntry {
  type: "panelItemMove";
  undoId: string;
  area: PanelArea;
  itemId: string;
  fromPath: string;
  toPath: string;
  placement: unknown;
  recordedAt?: number;
}
export interface ResourceAddEntry { type: "resourceAdd"; undoId: string; filePath: string; resourceIds: string[] }
export interface TaskEditEntry { type: "taskEdit"; filePath: string; taskId: string; previousContent: string }
export interface PlannerFileRemoveEntry { type: "plannerFileRemove"; day: string; index: number; filePath: string; scope: unknown; rollover: unknown }
export interface PlannerTaskRemoveEntry { type: "plannerTaskRemove"; day: string; index: number; plannerTask: unknown; scope: unknown }
export interface PlannerTaskAddEntry { type: "plannerTaskAdd"; day: string; index: number; plannerTask: unknown; scope: unknown }
export interface PlannerSnapshotEntry { type: "plannerSnapshot"; undoId: string; previous: unknown }
export interface GroupMoveEntry {
  type: "groupMove";
  undoId: string;
  previousGroups: unknown;
  previousBoards?: unknown;
  fileMove?: unknown;
  fileMoves?: unknown[];
  projectLinks?: unknown;
  previousProjects?: unknown;
}
export interface FileRelocationEntry { type: "fileRelocation"; undoId: string }
/** A Project or a Folder renamed by its id: its folder on disk and its name in the library. */
export interface LayoutRename { kind: "project" | "folder"; id: string; fromName: string; toName: string }
/**
 * A document or folder renamed where it lies; with `layout`, a Project or a
 * Folder, whose rename reloads the page (the entry outlives the reload).
 */
export interface FileRenameEntry { type: "fileRename"; undoId: string; fromPath: string; toPath: string; layout?: LayoutRename }
export interface BoardMoveEntry { type: "boardMove"; undoId: string; previousBoards: unknown }
export interface BoardConsolidationEntry {
  type: "boardConsolidation";
  undoId: string;
  previousBoards: unknown;
  nextBoards: unknown;
  previousGroups: unknown;
  nextGroups: unknown;
}
export interface FileArchiveEntry {
  type: "fileArchive";
  undoId: string;
  originalPath: string;
  archivedPath: string;
  snapshot: unknown;
  transactionRoot: string;
}
export interface TodoDoneEntry { type: "todoDone"; undoId: string; filePath: string; previousDone: boolean; previousDoneAt?: string; nextDone: boolean }
/** A planner notepad emptied by "Clear notepad": the text it held, on which page, in which library's Tracker. */
export interface NotepadClearEntry { type: "notepadClear"; undoId: string; home: string; moduleId: string; page: number; notes: string }

export type HistoryEntry =
  | DocumentEditEntry | FileTreeEntry | ListEntry<"nextFiles"> | ListEntry<"quickLinks"> | ListEntry<"inboxLinks"> | ListEntry<"inboxSnoozes">
  | InboxOrderEntry | PanelTrashEntry | PanelGroupsEntry | PanelItemMoveEntry | ResourceAddEntry | TaskEditEntry | PlannerFileRemoveEntry
  | PlannerTaskRemoveEntry | PlannerTaskAddEntry | PlannerSnapshotEntry | GroupMoveEntry | FileRelocationEntry | FileRenameEntry | BoardMoveEntry
  | BoardConsolidationEntry | FileArchiveEntry | TodoDoneEntry | NotepadClearEntry;

export type HistoryEntryType = HistoryEntry["type"];
export type EntryOf<T extends HistoryEntryType> = Extract<HistoryEntry, { type: T }>;

/** Recording one of these makes the redo stack stale. */
export const REDO_CLEARING_TYPES: ReadonlySet<HistoryEntryType> = new Set([
  "panelGroups", "panelItemMove", "groupMove", "fileRename", "boardMove", "boardConsolidation",
  "plannerFileRemove", "plannerTaskRemove", "plannerTaskAdd", "plannerSnapshot",
]);

/** Side-panel entries carry the time they were recorded, for the Ctrl+Z capture rule. */
export const SIDE_PANEL_TYPES: ReadonlySet<HistoryEntryType> = new Set(["panelTrash", "panelGroups", "panelItemMove"]);

const IDENTIFIED_TYPES: ReadonlySet<HistoryEntryType> = new Set([
  "documentEdit", "todoDone", "groupMove", "fileRelocation", "fileRename", "boardMove", "boardConsolidation", "resourceAdd", "panelItemMove", "fileArchive", "notepadClear",
]);

export function sameHistoryEntry(a: HistoryEntry, b: HistoryEntry): boolean {
  if (a === b) return true;
  return a.type === b.type && IDENTIFIED_TYPES.has(a.type) && (a as { undoId: string }).undoId === (b as { undoId: string }).undoId;
}

export function newUndoId(prefix: string, now: number = Date.now()): string {
  return `${prefix}-${now}-${Math.random().toString(36).slice(2, 10)}`;
}

/** The word for an item of a side-panel area, as messages use it. */
export function panelItemKind(area: PanelArea): "note" | "task" | "resource" {
  return area === "notes" ? "note" : area === "tasks" ? "task" : "resource";
}

/** The toast of a rename, and of its redo: a Project or Folder by its name, a document by its file name. */
export function renamedToast(entry: Pick<FileRenameEntry, "toPath" | "layout">): string {
  return `Renamed to ${entry.layout ? entry.layout.toName : basename(entry.toPath)}`;
}

/** Entries whose undo or redo reloads the page: the stacks keep them across the reload. */
export function outlivesReload(entry: HistoryEntry): boolean {
  return entry.type === "fileRelocation" || (entry.type === "fileRename" && entry.layout !== undefined);
}

/** The toast of items moved to the trash together. */
export function trashedToast(area: PanelArea, count: number): string {
  return `Moved ${count} ${panelItemKind(area)}${count === 1 ? "" : "s"} to trash`;
}
