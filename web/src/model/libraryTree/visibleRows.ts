// The rows a tree draws: each node under expanded folders, in order, with its
// depth and the index of its parent row (for moving left), plus the row where
// a new document is being named.
import type { FileTreeNode } from "../appState";
import { findNode } from "./treeEdits";

export interface TreeRow {
  node: FileTreeNode;
  depth: number;
  /** The row of the folder holding this one, or -1 at the top level. */
  parent: number;
  /** The row where a new document is named (its node is a stand-in). */
  newFile?: true;
}

/** Where the new-file row goes: inside `folder`, after the row of `after` when that is one of its entries, else last. */
export interface NewFilePlace {
  folder: string;
  after?: string;
}

export function visibleRows(roots: readonly FileTreeNode[], place: NewFilePlace | null = null): TreeRow[] {
  const rows: TreeRow[] = [];
  const newRow = (depth: number, parent: number) => {
    if (place) rows.push({ node: { name: "", path: `${place.folder}/`, type: "file" }, depth, parent, newFile: true });
  };
  const visitAll = (nodes: readonly FileTreeNode[], depth: number, parent: number, holdsNewRow: boolean) => {
    let placed = false;
    for (const node of nodes) {
      visit(node, depth, parent);
      if (holdsNewRow && node.path === place?.after) {
        newRow(depth, parent);
        placed = true;
      }
    }
    if (holdsNewRow && !placed) newRow(depth, parent);
  };
  const visit = (node: FileTreeNode, depth: number, parent: number) => {
    const index = rows.length;
    rows.push({ node, depth, parent });
    if (node.type === "folder" && node.expanded) visitAll(node.children ?? [], depth + 1, index, node.path === place?.folder);
  };
  // The library folder is not a row: its entries are the top level.
  visitAll(roots, 0, -1, place !== null && findNode(roots, place.folder)?.type !== "folder");
  return rows;
}

/** The left padding of a row: 20 pixels per level plus 10. */
export const rowIndent = (depth: number) => depth * 20 + 10;
