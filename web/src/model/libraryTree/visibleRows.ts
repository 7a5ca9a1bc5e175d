// The rows a tree draws: each node under expanded folders, in order, with its
// depth and the index of its parent row (for moving left).
import type { FileTreeNode } from "../appState";

export interface TreeRow {
  node: FileTreeNode;
  depth: number;
  /** The row of the folder holding this one, or -1 at the top level. */
  parent: number;
}

export function visibleRows(roots: readonly FileTreeNode[]): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (node: FileTreeNode, depth: number, parent: number) => {
    const index = rows.length;
    rows.push({ node, depth, parent });
    if (node.type === "folder" && node.expanded) for (const child of node.children ?? []) visit(child, depth + 1, index);
  };
  for (const root of roots) visit(root, 0, -1);
  return rows;
}

/** The left padding of a row: 20 pixels per level plus 10. */
export const rowIndent = (depth: number) => depth * 20 + 10;
