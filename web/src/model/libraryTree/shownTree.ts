// The library as the sidebar shows it: folders and Markdown documents only,
// folders before files, names in natural order.
import type { FileTreeNode } from "../appState";

// One test per path: the tree runs it on every entry of libraries of tens of thousands.
const DOCUMENT_ENDING = /\.(?:md|markdown|mdlock)$/i;

export function isShownDocument(path: string): boolean {
  return DOCUMENT_ENDING.test(path);
}

export const isLockedDocument = (path: string) => path.toLowerCase().endsWith(".mdlock");

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function compareNodes(a: FileTreeNode, b: FileTreeNode): number {
  if (a.type !== b.type) return a.type === "folder" ? -1 : 1;
  return collator.compare(a.name, b.name) || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
}

function shownChildren(node: FileTreeNode): FileTreeNode[] {
  const children = (node.children ?? []).filter((child) => child.type === "folder" || isShownDocument(child.path));
  // A flat folder shows only its own documents.
  const kept = node.mode === "flat" ? children.filter((child) => child.type === "file") : children;
  return kept.map(shownNode).sort(compareNodes);
}

// Tree edits replace only the nodes on the edited path, so a folder the edit
// did not touch keeps its filtered and sorted form from the last time.
const shownFolders = new WeakMap<FileTreeNode, FileTreeNode>();

function shownNode(node: FileTreeNode): FileTreeNode {
  if (node.type !== "folder") return node;
  let shown = shownFolders.get(node);
  if (shown === undefined) {
    shown = { ...node, children: shownChildren(node) };
    shownFolders.set(node, shown);
  }
  return shown;
}

/** The roots keep their saved order; everything below them is filtered and sorted. */
export function shownTree(roots: readonly FileTreeNode[]): FileTreeNode[] {
  return roots.filter((root) => root.type === "folder" || isShownDocument(root.path)).map(shownNode);
}
