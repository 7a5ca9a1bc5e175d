// The File Manager's filters: which Project and which Folder its tree shows,
// the names its Folder filter lists, and whether anything differs from the
// defaults.
import type { FileTreeNode } from "../appState";
import { SEARCH_FIELDS, type SearchField } from "../libraryTree";
import { filterTree, isSameOrUnder, visibilityFilter, type Group, type Project, type VisibilityMode } from "../projectLayout";

export interface FileManagerFilters {
  projectId: string | null;
  groupId: string | null;
  searchQuery?: string;
  searchFields?: Record<string, boolean>;
}

export const UNAVAILABLE_PROJECT = "Unavailable project";
export const UNAVAILABLE_FOLDER = "Unavailable folder";
export const NO_FILTER_MATCHES = "No files match these filters.";

/** Folders by name; a name two Folders share is followed by " — " and the Folder's Project. */
export function folderFilterLabels(groups: readonly Group[], projects: readonly Project[]): { id: string; label: string }[] {
  const counts = new Map<string, number>();
  for (const group of groups) counts.set(group.name, (counts.get(group.name) ?? 0) + 1);
  return groups.map((group) => {
    if ((counts.get(group.name) ?? 0) < 2) return { id: group.id, label: group.name };
    const owner = !group.projectId ? "Velmar root" : (projects.find((project) => project.id === group.projectId)?.name ?? UNAVAILABLE_PROJECT);
    return { id: group.id, label: `${group.name} — ${owner}` };
  });
}

/** A Folder's documents and everything inside its folder, with folders holding matches opened. */
function keepFolder(nodes: readonly FileTreeNode[], group: Group): FileTreeNode[] {
  const listed = new Set(group.filePaths);
  const inside = (path: string) => listed.has(path) || (!!group.folderPath && isSameOrUnder(path, group.folderPath));
  const kept: FileTreeNode[] = [];
  for (const node of nodes) {
    if (inside(node.path)) {
      kept.push(node);
      continue;
    }
    if (node.type !== "folder" || !node.children) continue;
    const children = keepFolder(node.children, group);
    if (children.length > 0) kept.push({ ...node, children, expanded: true });
  }
  return kept;
}

/** The tree the File Manager shows under its filters; a filter naming what no longer exists shows nothing. */
export function fileManagerTree(
  tree: readonly FileTreeNode[],
  filters: FileManagerFilters,
  layout: { projects: readonly Project[]; groups: readonly Group[]; mode: VisibilityMode },
): FileTreeNode[] {
  let shown = [...tree];
  if (filters.projectId !== null) {
    if (!layout.projects.some((project) => project.id === filters.projectId)) return [];
    shown = filterTree(shown, visibilityFilter(layout.projects, layout.groups, [filters.projectId], layout.mode));
  }
  if (filters.groupId !== null) {
    const group = layout.groups.find((candidate) => candidate.id === filters.groupId);
    if (!group) return [];
    shown = keepFolder(shown, group);
  }
  return shown;
}

/** The fields a Folders-list search counts: the saved switches, each on unless switched off. */
export function savedSearchFields(filters: unknown): Set<SearchField> {
  const saved = (filters as { searchFields?: unknown } | null | undefined)?.searchFields;
  const switches = typeof saved === "object" && saved !== null ? (saved as Record<string, unknown>) : {};
  return new Set(SEARCH_FIELDS.filter((field) => switches[field] !== false));
}

export function filtersDiffer(filters: FileManagerFilters): boolean {
  return filters.projectId !== null || filters.groupId !== null || (filters.searchQuery ?? "") !== "" || Object.values(filters.searchFields ?? {}).some((on) => on === false);
}

/** The filters with a Project or Folder that no longer exists set back to none; null when nothing changes. */
export function filtersWithoutGone(
  filters: FileManagerFilters,
  layout: { projects: readonly { id: string }[]; groups: readonly { id: string }[] },
): FileManagerFilters | null {
  const projectGone = filters.projectId !== null && !layout.projects.some((project) => project.id === filters.projectId);
  const folderGone = filters.groupId !== null && !layout.groups.some((group) => group.id === filters.groupId);
  if (!projectGone && !folderGone) return null;
  return { ...filters, ...(projectGone ? { projectId: null } : {}), ...(folderGone ? { groupId: null } : {}) };
}
