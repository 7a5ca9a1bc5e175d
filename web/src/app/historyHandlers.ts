// How the frame undoes the changes whose data it holds: the saved lists and
// maps, the boards, the planner lists and the side-panel data of documents.
// Kinds whose data other modules hold (Folder moves, archives, planner days)
// are plugged in by their owners.
// Renames go back through the sidebar's rename; Project and Folder renames
// through the layout operations.
import type { DocumentData } from "../stores/activation";
import { undoListChange, type AppHistory, type EntryOf, type LayoutRename, type PanelArea, type PanelGroupsEntry, type PanelTrashEntry } from "../stores/history";
import { arranged, arrangementOf, sameArrangement, type Arrangement } from "../model/sidebar";
import { canonicalJson } from "../model/documents";
import { resolveActiveSelection } from "../model/appState/boards";
import type { BoardRecord, ProjectRecord } from "../model/appState";
import type { FrameData } from "./applyLoadedState";
import { basename } from "../platform/paths";

export interface HistoryFrame {
  settings(): FrameData;
  updateSettings(patch: FrameData): void;
  activeFile(): string | null;
  /** Loads, changes and saves a document's metadata; a null change leaves it as it is. */
  changeMetadata(path: string, change: (metadata: DocumentData) => DocumentData | null): Promise<boolean>;
  /** Undoes one editor operation in the current document (bound by the editor). */
  editorUndo(undoId: string): boolean;
  /** Gives a path exactly that name, unrecorded; false once the failure is shown. */
  rename(path: string, name: string): Promise<boolean>;
  /** Renames a Project or Folder back or again, unrecorded (the page reloads); false once the refusal is shown. */
  renameLayout(rename: LayoutRename, direction: "undo" | "redo"): Promise<boolean>;
}

/** The lists a planner change may touch, restored together. */
export const PLANNER_LISTS = ["plannerAssignments", "weeklyPlannerData", "repeatingPlannerFiles", "repeatingPlannerCollections", "rolloverPlannerFiles"] as const;

type ListType = "nextFiles" | "quickLinks" | "inboxLinks" | "inboxSnoozes" | "inboxOrder";

/** The saved key behind each list entry kind; the Backlog is the tray of an Inbox reorder. */
function listKey(entry: EntryOf<ListType>): string {
  switch (entry.type) {
    case "quickLinks":
      return "browserQuickLinks";
    case "inboxOrder":
      return entry.tray === undefined ? "inboxOrder" : "backlogOrder";
    default:
      return entry.type;
  }
}

const sameTime = (value: unknown, iso: string) => value instanceof Date ? value.toISOString() === iso : value === iso;

/** The items of a trash entry that are still in the trash with exactly that deletion time. */
export function trashedItems(metadata: DocumentData | undefined, entry: PanelTrashEntry): string[] {
  const items = (metadata?.[entry.area as PanelArea] ?? []) as { id: string; deleted?: boolean; deletedAt?: unknown }[];
  return items.filter((item) => entry.itemIds.includes(item.id) && item.deleted === true && sameTime(item.deletedAt, entry.deletedAt)).map((item) => item.id);
}

function restoreFromTrash(metadata: DocumentData, entry: PanelTrashEntry): DocumentData | null {
  const ids = new Set(trashedItems(metadata, entry));
  if (ids.size === 0) return null;
  const restored = (metadata[entry.area] as { id: string }[]).map((item) => {
    if (!ids.has(item.id)) return item;
    const { deleted: _deleted, deletedAt: _deletedAt, ...kept } = item as { id: string; deleted?: boolean; deletedAt?: unknown };
    return kept;
  });
  return { ...metadata, [entry.area]: restored };
}

/**
 * Puts an area's items from one recorded arrangement into the other, only
 * while they are still arranged as recorded (with the same group names).
 * Items the change wrote into a group go with its undo and come back with its redo.
 */
function rearranged(metadata: DocumentData, entry: PanelGroupsEntry, from: "before" | "after", to: "before" | "after"): DocumentData | null {
  type Item = { id: string; sectionId?: string; groupId?: string };
  const items: Item[] = metadata[entry.area];
  if (!sameArrangement(arrangementOf(items), entry[from] as Arrangement)) return null;
  if (canonicalJson(metadata.itemGroups ?? []) !== canonicalJson(entry.names[from] ?? [])) return null;
  const added = Array.isArray(entry.added) ? (entry.added as Item[]) : [];
  const addedIds = new Set(added.map((item) => item.id));
  const pool = to === "before" ? items.filter((item) => !addedIds.has(item.id)) : [...items, ...added];
  const next = arranged(pool, entry[to] as Arrangement);
  if (next === null) return null;
  const renamed = canonicalJson(entry.names[to] ?? []) !== canonicalJson(entry.names[from] ?? []);
  if (!renamed) return { ...metadata, [entry.area]: next };
  // A document that had no group names gets none back, not an empty list.
  const { itemGroups: _names, ...rest } = metadata;
  const names = entry.names[to] as DocumentData["itemGroups"];
  return { ...rest, [entry.area]: next, ...(names === undefined ? {} : { itemGroups: names }) } as DocumentData;
}

/** Plugs the frame's handlers into the history; the returned function takes them out. */
export function installFrameHistoryHandlers(history: AppHistory, frame: HistoryFrame): () => void {
  const list = (entry: EntryOf<ListType>) => {
    const key = listKey(entry);
    return undoListChange(entry, frame.settings()[key], (snapshot) => frame.updateSettings({ [key]: snapshot }));
  };
  /** Redoing a consolidation also makes the active Projects and board agree with the boards it brings back. */
  const reapply = (boards: unknown, groups: unknown) => {
    const settings = frame.settings();
    const selection = resolveActiveSelection(
      (settings.projects ?? []) as ProjectRecord[],
      boards as BoardRecord[],
      (settings.activeProjectIds ?? []) as string[],
      settings.activeBoardId as string | undefined,
    );
    frame.updateSettings({ boards, fileGroups: groups, ...selection });
    return true;
  };
  const removals = [
    history.handle("documentEdit", (entry) => frame.activeFile() === entry.filePath && frame.editorUndo(entry.undoId)),
    history.handle("fileTree", (entry) => {
      frame.updateSettings({ fileTree: entry.snapshot });
      return true;
    }),
    history.handle("nextFiles", list),
    history.handle("quickLinks", list),
    history.handle("inboxLinks", list),
    history.handle("inboxSnoozes", list),
    history.handle("inboxOrder", list),
    history.handle("boardMove", (entry) => {
      frame.updateSettings({ boards: entry.previousBoards });
      return true;
    }),
    history.handle("boardConsolidation", (entry) => {
      frame.updateSettings({ boards: entry.previousBoards, fileGroups: entry.previousGroups });
      return true;
    }),
    history.handle("plannerSnapshot", (entry) => {
      const previous = (entry.previous ?? {}) as FrameData;
      frame.updateSettings(Object.fromEntries(PLANNER_LISTS.filter((key) => key in previous).map((key) => [key, previous[key]])));
      return true;
    }),
    history.handle("panelTrash", (entry) => frame.changeMetadata(entry.filePath, (metadata) => restoreFromTrash(metadata, entry))),
    history.handle("panelGroups", (entry) => frame.changeMetadata(entry.filePath, (metadata) => rearranged(metadata, entry, "after", "before"))),
    history.handle("resourceAdd", (entry) =>
      frame.changeMetadata(entry.filePath, (metadata) => ({ ...metadata, resources: metadata.resources.filter((r) => !entry.resourceIds.includes(r.id)) })),
    ),
    history.handle("taskEdit", (entry) =>
      frame.changeMetadata(entry.filePath, (metadata) =>
        metadata.tasks.some((task) => task.id === entry.taskId)
          ? { ...metadata, tasks: metadata.tasks.map((task) => (task.id === entry.taskId ? { ...task, content: entry.previousContent } : task)) }
          : null,
      ),
    ),
    history.handle("todoDone", (entry) =>
      frame.changeMetadata(entry.filePath, (metadata) => {
        const { todoDone: _done, todoDoneAt: _at, ...rest } = metadata;
        return { ...rest, todoDone: entry.previousDone, ...(entry.previousDoneAt === undefined ? {} : { todoDoneAt: entry.previousDoneAt }) };
      }),
    ),
    history.handle("fileRename", (entry) => (entry.layout ? frame.renameLayout(entry.layout, "undo") : frame.rename(entry.toPath, basename(entry.fromPath)))),
    history.provide({
      redoBoardConsolidation: (entry) => reapply(entry.nextBoards, entry.nextGroups),
      redoFileRename: (entry) => (entry.layout ? frame.renameLayout(entry.layout, "redo") : frame.rename(entry.fromPath, basename(entry.toPath))),
      redoPanelGroups: (entry) => frame.changeMetadata(entry.filePath, (metadata) => rearranged(metadata, entry, "before", "after")),
    }),
  ];
  return () => {
    for (const remove of removals) remove();
  };
}
