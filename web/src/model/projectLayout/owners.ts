// Which Projects a path belongs to: physically (by folder) and through links.
import { isSameOrUnder, parentPath } from "../../platform/paths";
import { linksOf, type Group, type LinkTarget, type Project } from "./records";

export function physicalProject(path: string, projects: readonly Project[], groups: readonly Group[]): string | null {
  const owners = new Set<string>();
  for (const project of projects) {
    if (project.folderPath && isSameOrUnder(path, project.folderPath)) owners.add(project.id);
  }
  for (const group of groups) {
    if (group.projectId && group.folderPath && isSameOrUnder(path, group.folderPath)) owners.add(group.projectId);
  }
  return owners.size === 1 ? [...owners][0]! : null;
}

export function physicalProjectOfTarget(target: LinkTarget, projects: readonly Project[], groups: readonly Group[]): string | null {
  if ("groupId" in target) return groups.find((group) => group.id === target.groupId)?.projectId ?? null;
  return physicalProject("folderPath" in target ? target.folderPath : target.filePath, projects, groups);
}

/** Parents of every Project folder and of the folders of root-level Groups. */
export function layoutRoots(projects: readonly Project[], groups: readonly Group[]): string[] {
  const folders = [
    ...projects.map((project) => project.folderPath),
    ...groups.filter((group) => !group.projectId).map((group) => group.folderPath),
  ];
  return [...new Set(folders.filter((folder): folder is string => !!folder).map(parentPath).filter((root) => root !== ""))];
}

export function isExternal(path: string, roots: readonly string[]): boolean {
  return roots.length > 0 && path.startsWith("/") && !roots.some((root) => isSameOrUnder(path, root));
}

/** Projects of Groups that list an external file (only Projects that exist). */
function externalGroupProjects(path: string, roots: readonly string[], projects: readonly Project[], groups: readonly Group[]): string[] {
  if (!isExternal(path, roots)) return [];
  const known = new Set(projects.map((project) => project.id));
  return groups
    .filter((group) => group.projectId && known.has(group.projectId) && group.filePaths.includes(path))
    .map((group) => group.projectId!);
}

function linksCover(project: Project, path: string, groups: readonly Group[]): boolean {
  const links = linksOf(project);
  if (links.filePaths.includes(path)) return true;
  if (links.folderPaths.some((folder) => isSameOrUnder(path, folder))) return true;
  return links.groupIds.some((groupId) => {
    const group = groups.find((candidate) => candidate.id === groupId);
    return !!group && (group.filePaths.includes(path) || (!!group.folderPath && isSameOrUnder(path, group.folderPath)));
  });
}

export function coveringProjects(path: string, projects: readonly Project[], groups: readonly Group[]): string[] {
  const ids = new Set<string>();
  const owner = physicalProject(path, projects, groups);
  if (owner) ids.add(owner);
  for (const id of externalGroupProjects(path, layoutRoots(projects, groups), projects, groups)) ids.add(id);
  for (const project of projects) if (linksCover(project, path, groups)) ids.add(project.id);
  return [...ids];
}

export interface ProjectIndex {
  effectiveProjectIds(path: string): string[];
  physicalProjectId(path: string): string | null;
  externalGroupProjectIds(path: string): string[];
}

/** The same answers as the functions above, with the layout roots computed once and answers remembered. */
export function projectIndex(projects: readonly Project[], groups: readonly Group[]): ProjectIndex {
  const roots = layoutRoots(projects, groups);
  const memo = <T>(compute: (path: string) => T) => {
    const cache = new Map<string, T>();
    return (path: string) => {
      if (!cache.has(path)) cache.set(path, compute(path));
      return cache.get(path)!;
    };
  };
  const physicalProjectId = memo((path) => physicalProject(path, projects, groups));
  const externalGroupProjectIds = memo((path) => externalGroupProjects(path, roots, projects, groups));
  const effectiveProjectIds = memo((path) => {
    const ids = new Set<string>();
    const owner = physicalProjectId(path);
    if (owner) ids.add(owner);
    for (const id of externalGroupProjectIds(path)) ids.add(id);
    for (const project of projects) if (linksCover(project, path, groups)) ids.add(project.id);
    return [...ids];
  });
  return { effectiveProjectIds, physicalProjectId, externalGroupProjectIds };
}

/** The Projects a document counts under: in an organised library only where it lies, else also what links it. */
export function documentProjectIds(index: ProjectIndex, organised: boolean): (path: string) => string[] {
  if (!organised) return (path) => index.effectiveProjectIds(path);
  return (path) => [...new Set([index.physicalProjectId(path), ...index.externalGroupProjectIds(path)].filter((id): id is string => id !== null))];
}
