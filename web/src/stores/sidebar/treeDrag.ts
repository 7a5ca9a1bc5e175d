// Dragging a document from the tree or a list, driven by the pointer (the
// system's drag and drop is never used, so nothing leaves the window): a press
// becomes a drag past the threshold, the folder or list under the pointer is
// the target (a list reorders only the rows it was pressed in),
// Escape or a cancelled pointer ends it with nothing done, and the click the
// release produces is swallowed.
import { createStateCell, type StateCell } from "../activation";
import { passesDragThreshold } from "../../model/sidebarLists";
import { parentPath } from "../../platform/paths";

export interface Point {
  x: number;
  y: number;
}

/** The lists whose rows are put in order by dragging within them. */
export type ReorderList = "today" | "pinned" | "favorites";

/** Where a release would put the dragged document. */
export type DropTarget =
  | { kind: "folder"; path: string }
  | { kind: "next"; index: number }
  | { kind: "today" }
  /** A planner day (of the first or second week shown), with the point for the repeat prompt. */
  | { kind: "plannerDay"; day: string; week: number; x: number; y: number }
  | { kind: "reorder"; list: ReorderList; index: number }
  /** A board column: the card goes at the index of the column's full list. */
  | { kind: "boardColumn"; boardId: string; columnId: string; index: number }
  /**
   * A Folder in the Folders list: the document moves into the Folder's folder,
   * before the shown row at `index` (its header, without an index: at the end).
   */
  | { kind: "collection"; folderId: string; index?: number; shown?: readonly string[] }
  /** The Inbox or Backlog list, with the place among its rows. */
  | { kind: "tray"; tray: "Inbox" | "Backlog"; index: number }
  /** The Project's own files above the Folders, or those kept below them; the drag names the Project. */
  | { kind: "projectFiles"; block: "top" | "bottom"; projectId?: string }
  /** A place among the shown Folder headers, for a dragged header. */
  | { kind: "folderHeaders"; index: number; shown: readonly string[] }
  /** A place among the shown documents of the Folder the drag started in. */
  | { kind: "folderOrder"; folderId: string; index: number; shown: readonly string[] };

export type DragKind = "file" | "folder" | "header";

export interface TreeDragState {
  /** The pressed row, until the release. */
  path: string | null;
  /** A document, a folder of the tree, or a Folder's header (its id in `path`). */
  kind: DragKind | null;
  /** The list the row was pressed in, when it is one that reorders. */
  from: ReorderList | null;
  /** The Folder the row was pressed in. */
  folder: string | null;
  start: Point | null;
  active: boolean;
  pointer: Point | null;
  /** Where the release would put the document. */
  over: DropTarget | null;
  /** The File Manager row under a dragged document, by its half; only marked, a release there does nothing. */
  mark: RowMark | null;
}

export interface RowMark {
  path: string;
  side: "before" | "after";
}

const IDLE: TreeDragState = { path: null, kind: null, from: null, folder: null, start: null, active: false, pointer: null, over: null, mark: null };

/** A drop names the Folder the row was pressed in (null outside the Folders list). */
export type DragRelease = { kind: "click" } | { kind: "drop"; path: string; target: DropTarget; folder: string | null } | { kind: "none" };

export class TreeDrag {
  readonly state: StateCell<TreeDragState> = createStateCell(IDLE);
  #swallowClick = false;
  /**
   * The Project whose files blocks a document pressed in a Folder (or none)
   * may land on, or null; the sidebar sets it for the current tab.
   */
  projectFilesFor: (path: string, folder: string | null) => string | null = () => null;

  press(path: string, kind: DragKind, point: Point, from: ReorderList | null = null, folder: string | null = null): void {
    this.#swallowClick = false;
    this.state.update(() => ({ ...IDLE, path, kind, from, folder, start: point, pointer: point }));
  }

  /**
   * A pointer move with the targets under it, innermost first (one, several
   * or none); the first this drag may use wins. Answers whether a drag is running.
   */
  move(point: Point, under: DropTarget | readonly DropTarget[] | null, mark: RowMark | null = null): boolean {
    const s = this.state.get();
    if (s.path === null || s.start === null) return false;
    const active = s.active || passesDragThreshold(s.start, point);
    // Documents are dropped and Folder headers put in order; a folder row has no target.
    const over = active && s.kind !== "folder" ? this.#target(s, under) : null;
    const marked = active && s.kind === "file" ? mark : null;
    this.state.update((current) => ({ ...current, active, pointer: point, over, mark: marked }));
    return active;
  }

  #target(s: TreeDragState, under: DropTarget | readonly DropTarget[] | null): DropTarget | null {
    const candidates: readonly DropTarget[] = under === null ? [] : "kind" in under ? [under] : under;
    for (const target of candidates) {
      if (target.kind === "projectFiles" && s.kind === "file") {
        const projectId = this.projectFilesFor(s.path!, s.folder);
        if (projectId !== null) return { ...target, projectId };
      } else if (this.#accepts(s, target)) return target;
    }
    return null;
  }

  #accepts(s: TreeDragState, target: DropTarget): boolean {
    if ((s.kind === "header") !== (target.kind === "folderHeaders")) return false;
    if (target.kind === "folder") return target.path !== parentPath(s.path!);
    if (target.kind === "reorder") return target.list === s.from;
    // A Today row is already planned for today.
    if (target.kind === "today") return s.from !== "today";
    // Within its own Folder a document is put in order; onto another Folder's header it moves there.
    if (target.kind === "folderOrder") return target.folderId === s.folder;
    if (target.kind === "collection") return target.folderId !== s.folder;
    return true;
  }

  release(): DragRelease {
    const s = this.state.get();
    this.state.update(() => IDLE);
    if (s.path === null) return { kind: "none" };
    if (!s.active) return { kind: "click" };
    this.#swallowClick = true;
    return s.over !== null ? { kind: "drop", path: s.path, target: s.over, folder: s.folder } : { kind: "none" };
  }

  /** Escape or a cancelled pointer: every highlight goes, nothing moves. Answers whether a drag was running. */
  cancel(): boolean {
    const wasActive = this.state.get().active;
    if (wasActive) this.#swallowClick = true;
    this.state.update(() => IDLE);
    return wasActive;
  }

  /** The click after a drag's release opens nothing; asked once. */
  takeSwallowedClick(): boolean {
    const swallow = this.#swallowClick;
    this.#swallowClick = false;
    return swallow;
  }
}
