// The plan that turns an unorganised library into Project and Folder folders.
import type { ProjectLayout } from "../appState/types";
import { withoutRedundantLinks } from "./links";
import { DEFAULT_FOLDER_SEPARATOR, folderNameFor, nameFromFolderName, type FolderSeparator } from "./folderNames";
import { basename, isSameOrUnder, joinPath, remapUnder, uniquePaths } from "../../platform/paths";
import { linksOf, type Group, type Project } from "./records";

export interface OrganizeInput<P extends Project, G extends Group> {
  rootPath: string;
  projects: readonly P[];
  fileGroups: readonly G[];
  activeProjectIds: readonly string[];
  /** The user's choice for Groups that several Projects list: a Project id, or null for the root. */
  projectIdByGroup?: Readonly<Record<string, string | null>>;
  separator?: FolderSeparator;
}

export interface GroupMove {
  groupId: string;
  fromPath: string;
  toPath: string;
  projectId: string | null;
}

export interface ProjectChoice {
  groupId: string;
  groupName: string;
  legacyProjectIds: string[];
}

export type OrganizePlan<P extends Project, G extends Group> =
  | { kind: "needs-project-choice"; choices: ProjectChoice[] }
  | {
      kind: "ready";
      layout: Omit<ProjectLayout, "projects" | "fileGroups" | "disconnectedGroups"> & {
        projects: (P & { folderPath: string })[];
        fileGroups: (G & { folderPath: string; projectId: string | null })[];
        disconnectedGroups: never[];
      };
      projectFolders: { projectId: string; folderPath: string }[];
      groupMoves: GroupMove[];
    };

function groupFolderName(group: Group, separator: FolderSeparator): string {
  const current = group.folderPath ? basename(group.folderPath) : folderNameFor(group.name, "group");
  return nameFromFolderName(current, "group") === group.name.trim() ? current : folderNameFor(group.name, "group", separator);
}

export function organizePlan<P extends Project, G extends Group>(input: OrganizeInput<P, G>): OrganizePlan<P, G> {
  const { rootPath, projects, fileGroups } = input;
  const separator = input.separator ?? DEFAULT_FOLDER_SEPARATOR;
  const projectById = new Map(projects.map((project) => [project.id, project]));

  // 1–2: each Group's folder name and Project.
  const placements = new Map<string, { folderName: string; projectId: string | null }>();
  const choices: ProjectChoice[] = [];
  for (const group of fileGroups) {
    const folderName = groupFolderName(group, separator);
    const current = group.projectId ? projectById.get(group.projectId) : undefined;
    if (current?.folderPath && group.folderPath === joinPath(current.folderPath, folderName)) {
      placements.set(group.id, { folderName, projectId: current.id });
      continue;
    }
    const legacyProjectIds = projects.filter((project) => (project.groupIds ?? []).includes(group.id)).map((project) => project.id);
    const chosen = input.projectIdByGroup?.[group.id];
    if (legacyProjectIds.length <= 1) {
      placements.set(group.id, { folderName, projectId: legacyProjectIds[0] ?? null });
    } else if (chosen === null || (chosen !== undefined && projectById.has(chosen))) {
      placements.set(group.id, { folderName, projectId: chosen });
    } else {
      choices.push({ groupId: group.id, groupName: group.name, legacyProjectIds });
    }
  }
  if (choices.length > 0) return { kind: "needs-project-choice", choices };

  // 3: Project folders.
  const projectFolders = projects.map((project) => ({
    projectId: project.id,
    folderPath: project.folderPath || joinPath(rootPath, folderNameFor(project.name, "project")),
  }));
  const folderOf = new Map(projectFolders.map((entry) => [entry.projectId, entry.folderPath]));

  // 4: Group moves.
  const groupMoves: GroupMove[] = [];
  const placedGroups = fileGroups.map((group) => {
    const { folderName, projectId } = placements.get(group.id)!;
    const fromPath = group.folderPath || joinPath(rootPath, folderNameFor(group.name, "group"));
    const toPath = joinPath(projectId ? folderOf.get(projectId)! : rootPath, folderName);
    if (fromPath !== toPath) groupMoves.push({ groupId: group.id, fromPath, toPath, projectId });
    return { ...group, folderPath: toPath, projectId };
  });
  // The innermost moved folder wins when moved folders nest.
  const remap = (path: string) => {
    const move = groupMoves
      .filter((candidate) => isSameOrUnder(path, candidate.fromPath))
      .sort((a, b) => b.fromPath.length - a.fromPath.length)[0];
    return move ? remapUnder(path, move.fromPath, move.toPath) : path;
  };
  const fileGroupsOut = placedGroups.map((group) => ({ ...group, filePaths: group.filePaths.map(remap) }));

  // 5: Project links carried over and remapped.
  const bareProjects = projects.map((project) => ({ ...project, folderPath: folderOf.get(project.id)! }));
  const projectsOut = bareProjects.map((project) => {
    const links = linksOf(project);
    const groupIds = uniquePaths([...links.groupIds, ...(project.groupIds ?? [])]).filter(
      (groupId) => placements.get(groupId)?.projectId !== project.id,
    );
    const folderPaths = uniquePaths([...links.folderPaths, ...(project.folderPaths ?? [])].map(remap));
    const filePaths = uniquePaths([...links.filePaths, ...(project.filePaths ?? [])].map(remap));
    const linked = withoutRedundantLinks({ ...project, links: { ...project.links, groupIds, folderPaths, filePaths } }, bareProjects, fileGroupsOut);
    return { ...linked, groupIds: linked.links.groupIds, folderPaths: linked.links.folderPaths, filePaths: linked.links.filePaths };
  });

  // 6–7.
  const activeProjectIds = uniquePaths(input.activeProjectIds).filter((id) => projectById.has(id));
  return {
    kind: "ready",
    layout: { version: 1, migrationStatus: "organized", projects: projectsOut, fileGroups: fileGroupsOut, disconnectedGroups: [], activeProjectIds },
    projectFolders,
    groupMoves,
  };
}
