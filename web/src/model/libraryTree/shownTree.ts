// The library as the sidebar shows it: folders and Markdown documents only,
// folders before files, names in natural order.
import type { FileTreeNode } from "../appState";

const DOCUMENT_ENDINGS = [".md", ".markdown", ".mdlock"];

export function isShownDocument(path: string): boolean {
  const lower = path.toLowerCase();
  return DOCUMENT_ENDINGS.some((ending) => lower.endsWith(ending));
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

function shownNode(node: FileTreeNode): FileTreeNode {
  return node.type === "folder" ? { ...node, children: shownChildren(node) } : node;
}

/** The roots keep their saved order; everything below them is filtered and sorted. */
export function shownTree(roots: readonly FileTreeNode[]): FileTreeNode[] {
  return roots.filter((root) => root.type === "folder" || isShownDocument(root.path)).map(shownNode);
}
