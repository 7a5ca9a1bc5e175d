// What a right click on a sidebar row reports to the frame, which owns the menus.
import type { MouseEvent } from "react";

export interface RowTarget {
  /** A file or folder row, or a Folder's header in the Folders list ("collection", no path). */
  kind: "file" | "folder" | "collection";
  path: string;
  name: string;
  /** The list the row belongs to. */
  list: "tree" | "search" | "pinned" | "favorites" | "recent" | "folders" | "next" | "today";
  /** The Folder a row of the Folders list belongs to. */
  folderId?: string;
}

export type RowContextMenuHandler = (target: RowTarget, clientPoint: { x: number; y: number }) => void;

export function contextMenuProps(target: RowTarget, handler: RowContextMenuHandler | undefined) {
  return {
    onContextMenu: (event: MouseEvent) => {
      event.preventDefault();
      handler?.(target, { x: event.clientX, y: event.clientY });
    },
  };
}
