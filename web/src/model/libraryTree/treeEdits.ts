// Changes to the saved tree: folders opened and closed, roots added, a
// document moved into another folder.
import type { FileTreeNode } from "../appState";
import { basename, isSameOrUnder, parentPath, remapUnder } from "../../platform/paths";

// A subtree the change leaves alone keeps its objects, so what is worked out
// from them (the shown tree) can be reused; nothing changed gives `nodes` back.
function mapNodes(nodes: readonly FileTreeNode[], change: (node: FileTreeNode) => FileTreeNode | null): FileTreeNode[] {
  const out: FileTreeNode[] = [];
  let same = true;
  for (const node of nodes) {
    const changed = change(node);
    if (changed === null) {
      same = false;
      continue;
    }
    const children = changed.children ? mapNodes(changed.children, change) : undefined;
    const next = children !== undefined && children !== changed.children ? { ...changed, children } : changed;
    if (next !== node) same = false;
    out.push(next);
  }
  return same ? (nodes as FileTreeNode[]) : out;
}

export function setExpanded(roots: readonly FileTreeNode[], path: string, expanded: boolean): FileTreeNode[] {
  return mapNodes(roots, (node) => (node.path === path && node.type === "folder" ? { ...node, expanded } : node));
}

export function findNode(roots: readonly FileTreeNode[], path: string): FileTreeNode | null {
  for (const node of roots) {
    if (node.path === path) return node;
    if (node.children && isSameOrUnder(path, node.path)) {
      const found = findNode(node.children, path);
      if (found) return found;
    }
  }
  return null;
}

/**
 * A tree read again replaces the one it was read from, keeping the roots
 * added while it was being read (a folder the user opened meanwhile).
 */
/**
 * A tree read again, with each folder opened or closed as it is now: a read
 * begun before a move opened the folder it went into must not close it again.
 */
export function keepOpenStateMeanwhile(read: readonly FileTreeNode[], current: readonly FileTreeNode[]): FileTreeNode[] {
  const open = new Map<string, boolean>();
  const collect = (nodes: readonly FileTreeNode[]) => {
    for (const node of nodes) {
      if (node.type === "folder") open.set(node.path, node.expanded === true);
      if (node.children) collect(node.children);
    }
  };
  collect(current);
  return mapNodes(read, (node) => {
    const expanded = open.get(node.path);
    return node.type !== "folder" || expanded === undefined || expanded === (node.expanded === true) ? node : { ...node, expanded };
  });
}

export function keepRootsAddedMeanwhile(read: readonly FileTreeNode[], current: readonly FileTreeNode[], readFrom: ReadonlySet<string>): FileTreeNode[] {
  return addRoots(read, current.filter((root) => !readFrom.has(root.path)));
}

/** The tree without the rows of `paths` (a folder's rows go with it). */
export function removeNodes(roots: readonly FileTreeNode[], paths: readonly string[]): FileTreeNode[] {
  const gone = new Set(paths);
  return mapNodes(roots, (node) => (gone.has(node.path) ? null : node));
}

/** Adds folders as roots, each once (a folder already in the tree is left where it is). */
export function addRoots(roots: readonly FileTreeNode[], added: readonly FileTreeNode[]): FileTreeNode[] {
  const fresh = added.filter((node) => findNode(roots, node.path) === null);
  return [...roots, ...fresh];
}

function relocate(node: FileTreeNode, from: string, to: string): FileTreeNode {
  return {
    ...node,
    path: remapUnder(node.path, from, to),
    ...(node.children ? { children: node.children.map((child) => relocate(child, from, to)) } : {}),
  };
}

/**
 * The entry at `from` now lives at `to`: it leaves its old folder and joins
 * the folder holding `to`, which opens; without that folder in the tree it
 * becomes a top-level row. A rename keeps the row in its place. When a tree
 * read already shows `to`, that row stays alone.
 */
export function moveNode(roots: readonly FileTreeNode[], from: string, to: string): FileTreeNode[] {
  const moving = findNode(roots, from);
  // A read of the folders may have shown the row at its new place already: a folder it moved into opens all the same.
  const shownThere = (tree: FileTreeNode[]) => (parentPath(from) === parentPath(to) ? tree : setExpanded(tree, parentPath(to), true));
  if (moving === null) return findNode(roots, to) === null ? [...roots] : shownThere([...roots]);
  const moved = { ...relocate(moving, from, to), name: basename(to) };
  const without = mapNodes(roots, (node) => (node.path === from ? null : node));
  if (findNode(without, to) !== null) return shownThere(without);
  if (parentPath(from) === parentPath(to)) return mapNodes(roots, (node) => (node.path === from ? moved : node));
  const parent = parentPath(to);
  if (findNode(without, parent)?.type !== "folder") return [...without, moved];
  return mapNodes(without, (node) =>
    node.path === parent ? { ...node, expanded: true, children: [...(node.children ?? []), moved] } : node,
  );
}

/** Adds `added` right after the row of `after`, in the same folder; without that row the tree stays as it is. */
export function insertAfter(roots: readonly FileTreeNode[], after: string, added: FileTreeNode): FileTreeNode[] {
  if (findNode(roots, added.path) !== null) return [...roots];
  const place = (nodes: readonly FileTreeNode[]): FileTreeNode[] | null => {
    const at = nodes.findIndex((node) => node.path === after);
    if (at >= 0) return [...nodes.slice(0, at + 1), added, ...nodes.slice(at + 1)];
    for (const [i, node] of nodes.entries()) {
      const children = node.children && isSameOrUnder(after, node.path) ? place(node.children) : null;
      if (children) return [...nodes.slice(0, i), { ...node, children }, ...nodes.slice(i + 1)];
    }
    return null;
  };
  return place(roots) ?? [...roots];
}

/**
 * The saved roots after layout moves: a row of the library (one of its own
 * entries) that a move took deeper into the library is shown inside its new
 * folder from then on, so it leaves the roots instead of standing there a
 * second time. Roots opened from elsewhere stay, at their new paths.
 */
export function withoutLibraryRowsMovedInside(
  roots: readonly FileTreeNode[],
  moves: readonly { fromPath: string; toPath: string }[],
  library: string,
): FileTreeNode[] {
  const inside = new Set(
    moves.filter((m) => parentPath(m.fromPath) === library && parentPath(m.toPath) !== library && isSameOrUnder(m.toPath, library)).map((m) => m.toPath),
  );
  return inside.size === 0 ? [...roots] : roots.filter((node) => !inside.has(node.path));
}
