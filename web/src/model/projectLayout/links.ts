// Adding and pruning a Project's links to Groups, folders and files elsewhere.
import { coveringProjects, physicalProjectOfTarget } from "./owners";
import { isSameOrUnder, uniquePaths } from "../../platform/paths";
import { linksOf, targetList, type Group, type LinkTarget, type Project } from "./records";

export function addProjectLink<P extends Project>(
  projects: readonly P[],
  chosenIds: readonly string[],
  target: LinkTarget,
  groups: readonly Group[],
): P[] {
  const [list, value] = targetList(target);
  return projects.map((project) => {
    if (!chosenIds.includes(project.id)) return project;
    const links = linksOf(project);
    if (links[list].includes(value)) return project;
    if ("groupId" in target) {
      if (groups.find((group) => group.id === target.groupId)?.projectId === project.id) return project;
    } else if (coveringProjects(value, projects, groups).includes(project.id)) {
      return project;
    }
    if (!project.links) return { ...project, [list]: [...(project[list] ?? []), value] };
    const next = {
      ...project.links,
      groupIds: uniquePaths(project.links.groupIds),
      folderPaths: uniquePaths(project.links.folderPaths),
      filePaths: uniquePaths(project.links.filePaths),
    };
    next[list] = uniquePaths([...next[list], value]);
    return { ...project, links: next, [list]: next[list] };
  });
}

/** Links to things that already lie in the Project itself say nothing and are dropped. */
export function withoutRedundantLinks<P extends Project>(project: P, projects: readonly Project[], groups: readonly Group[]): P {
  const links = linksOf(project);
  const foreign = (target: LinkTarget) => physicalProjectOfTarget(target, projects, groups) !== project.id;
  return {
    ...project,
    links: {
      ...links,
      groupIds: links.groupIds.filter((groupId) => foreign({ groupId })),
      folderPaths: links.folderPaths.filter((folderPath) => foreign({ folderPath })),
      filePaths: links.filePaths.filter((filePath) => foreign({ filePath })),
    },
  };
}

/** After a deletion: linked folders and files at or under the path go; untouched Projects stay the same objects. */
export function removeLinksUnder<P extends Project>(projects: readonly P[], path: string): P[] {
  const keep = (paths: readonly string[] | undefined) => paths?.filter((entry) => !isSameOrUnder(entry, path));
  return projects.map((project) => {
    const fields = [project.links?.folderPaths, project.links?.filePaths, project.folderPaths, project.filePaths];
    if (!fields.some((paths) => paths?.some((entry) => isSameOrUnder(entry, path)))) return project;
    const next: P = { ...project };
    if (project.links) next.links = { ...project.links, folderPaths: keep(project.links.folderPaths)!, filePaths: keep(project.links.filePaths)! };
    if (project.folderPaths) next.folderPaths = keep(project.folderPaths);
    if (project.filePaths) next.filePaths = keep(project.filePaths);
    return next;
  });
}
