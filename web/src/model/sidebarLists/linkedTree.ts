// The file tree's "Linked" section: what the active Projects link to from
// elsewhere in an organised library, each labelled with the Project that
// owns it (or "Velmar").
import type { FileTreeNode } from "../appState";
import { isSameOrUnder, linksOf, physicalProject, type Group, type Project } from "../projectLayout";

export interface LinkedTreeItem {
  node: FileTreeNode;
  source: string;
}

function findNode(nodes: readonly FileTreeNode[], path: string): FileTreeNode | null {
  for (const node of nodes) {
    if (node.path === path) return node;
    if (node.children && isSameOrUnder(path, node.path)) {
      const found = findNode(node.children, path);
      if (found) return found;
    }
  }
  return null;
}

export function linkedTreeItems(
  tree: readonly FileTreeNode[],
  layout: { projects: readonly Project[]; groups: readonly Group[]; organised: boolean; activeIds: readonly string[] },
): LinkedTreeItem[] {
  const { projects, groups, activeIds } = layout;
  if (!layout.organised || activeIds.length === 0) return [];
  const owner = (path: string) => physicalProject(path, projects, groups);
  const candidates = new Set<string>();
  for (const project of projects.filter((candidate) => activeIds.includes(candidate.id))) {
    const links = linksOf(project);
    for (const id of links.groupIds) {
      const group = groups.find((candidate) => candidate.id === id);
      if (group?.folderPath && group.projectId !== project.id) candidates.add(group.folderPath);
    }
    for (const path of [...links.folderPaths, ...links.filePaths]) if (owner(path) !== project.id) candidates.add(path);
  }
  const ordered = [...candidates].sort((a, b) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0));
  const taken: string[] = [];
  const items: LinkedTreeItem[] = [];
  for (const path of ordered) {
    const own = owner(path);
    if ((own !== null && activeIds.includes(own)) || taken.some((earlier) => isSameOrUnder(path, earlier))) continue;
    const node = findNode(tree, path);
    if (!node) continue;
    taken.push(path);
    items.push({ node, source: projects.find((project) => project.id === own)?.name ?? "Velmar" });
  }
  return items;
}

/** While searching: an item stays when it matched, its name holds the query (names counting) or something inside it stays; kept folders open. */
export function searchedLinkedItems(items: readonly LinkedTreeItem[], search: { query: string; matched: ReadonlySet<string>; byName: boolean }): LinkedTreeItem[] {
  const query = search.query.trim().toLowerCase();
  const keep = (node: FileTreeNode): FileTreeNode | null => {
    const children = (node.children ?? []).map(keep).filter((child): child is FileTreeNode => child !== null);
    const hit = search.matched.has(node.path) || (search.byName && node.name.toLowerCase().includes(query));
    if (!hit && children.length === 0) return null;
    return node.type === "folder" ? { ...node, children: hit ? node.children : children, expanded: true } : node;
  };
  return items.flatMap(({ node, source }) => {
    const kept = keep(node);
    return kept ? [{ node: kept, source }] : [];
  });
}
