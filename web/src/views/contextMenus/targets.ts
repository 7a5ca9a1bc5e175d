// What a right-click names: the row it landed on, in the words of the list that drew it.
import type { CollectionKind, WeekdayName } from "../../model/appState";

/** Where a file row was drawn; it decides which file menu opens (the tree's for the lists not named below). */
export type FileRowList = "tree" | "search" | "favorites" | "recent" | "pinned" | "folder";

export type LibraryTarget =
  /** A file row; in a Folder's list it also names the Folder. */
  | { kind: "file"; path: string; list?: FileRowList; folderId?: string }
  /** A folder row of the file tree. */
  | { kind: "folder"; path: string }
  /** A Folder's header in the Folders list. */
  | { kind: "collection"; folderId: string };

export type PlannerTarget =
  | { kind: "day"; day: WeekdayName; label: string }
  | { kind: "plannerFile"; path: string; day: WeekdayName }
  /** A file card of a board. */
  | { kind: "boardFile"; path: string; done: boolean }
  /** A Project or Folder picked elsewhere, to be planned. */
  | { kind: "addToPlanner"; collection: CollectionKind; id: string; label: string };
