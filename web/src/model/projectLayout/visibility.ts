// Which files show while some Projects are active.
import type { FileTreeNode } from "../appState/types";
import { isExternal, layoutRoots } from "./owners";
import { linksOf, type Group, type Project } from "./records";

export type VisibilityMode = "additive" | "physical";

export interface VisibilityFilter {
  all: boolean;
  mode: VisibilityMode;
  files: Set<string>;
  folders: Set<string>;
  groupIds: Set<string>;
  groupFiles: Set<string>;
}

/** Organised libraries show only what lies in the active Projects; others also what they link. */
export function visibilityModeOf(layout: { migrationStatus?: string } | undefined): VisibilityMode {
  return layout?.migrationStatus === "organized" ? "physical" : "additive";
}

export function visibilityFilter(
  projects: readonly Project[],
  groups: readonly Group[],
  activeProjectIds: readonly string[],
  mode: VisibilityMode,
): VisibilityFilter {
  const filter: VisibilityFilter = { all: activeProjectIds.length === 0, mode, files: new Set(), folders: new Set(), groupIds: new Set(), groupFiles: new Set() };
  if (filter.all) return filter;
  const roots = layoutRoots(projects, groups);
  for (const project of projects.filter((candidate) => activeProjectIds.includes(candidate.id))) {
    if (mode === "additive") {
      const links = linksOf(project);
      links.filePaths.forEach((path) => filter.files.add(path));
      links.folderPaths.forEach((path) => filter.folders.add(path));
      links.groupIds.forEach((id) => filter.groupIds.add(id));
    }
    if (project.folderPath) filter.folders.add(project.folderPath);
    for (const group of groups.filter((candidate) => candidate.projectId === project.id)) {
      filter.groupIds.add(group.id);
      group.filePaths.filter((path) => isExternal(path, roots)).forEach((path) => filter.files.add(path));
    }
  }
  for (const group of groups.filter((candidate) => filter.groupIds.has(candidate.id))) {
    if (group.folderPath) filter.folders.add(group.folderPath);
    if (mode === "additive") group.filePaths.forEach((path) => filter.groupFiles.add(path));
  }
  return filter;
}

function underCountedFolder(path: string, folders: Set<string>): boolean {
  if (folders.has(path)) return true;
  for (let slash = path.indexOf("/"); slash >= 0; slash = path.indexOf("/", slash + 1)) {
    if (folders.has(path.slice(0, slash)) || folders.has(path.slice(0, slash + 1))) return true;
  }
  return false;
}

export function isVisible(path: string, filter: VisibilityFilter): boolean {
  return filter.all || filter.files.has(path) || filter.groupFiles.has(path) || underCountedFolder(path, filter.folders);
}

/** Keeps visible files and folders that are visible or keep a child; unchanged branches stay the same objects. */
export function filterTree(tree: readonly FileTreeNode[], filter: VisibilityFilter): FileTreeNode[] {
  if (filter.all) return tree as FileTreeNode[];
  const kept: FileTreeNode[] = [];
  for (const node of tree) {
    if (node.type === "file") {
      if (isVisible(node.path, filter)) kept.push(node);
      continue;
    }
    const children = node.children ? filterTree(node.children, filter) : undefined;
    const keepsChild = !!children && children.length > 0;
    if (!keepsChild && !isVisible(node.path, filter)) continue;
    const unchanged = !node.children || (children!.length === node.children.length && children!.every((child, i) => child === node.children![i]));
    kept.push(unchanged ? node : { ...node, children });
  }
  return kept;
}

export function filterGroups<G extends Group>(groups: readonly G[], filter: VisibilityFilter): G[] {
  if (filter.all) return groups as G[];
  const kept: G[] = [];
  for (const group of groups) {
    const files = group.filePaths.filter((path) => isVisible(path, filter));
    if (!filter.groupIds.has(group.id) && files.length === 0) continue;
    kept.push(files.length === group.filePaths.length ? group : { ...group, filePaths: files });
  }
  return kept;
}
