// The "Link to Projects" toggles: a Folder, folder or file linked to a
// Project, or unlinked when it already is. A link the layout makes needless
// (the target lies in the Project) is never added. A Project with a `links`
// record keeps it and the matching flat list in step; an older one has only
// the flat list.
import { addProjectLink, linksOf, type Group, type LinkTarget, type Project } from "../../model/projectLayout";
import { targetList } from "../../model/projectLayout/records";

export function toggleProjectLink(projects: readonly Project[], groups: readonly Group[], projectId: string, target: LinkTarget): Project[] {
  const [list, value] = targetList(target);
  const project = projects.find((entry) => entry.id === projectId);
  if (!project) return [...projects];
  if (!linksOf(project)[list].includes(value)) return addProjectLink(projects, [projectId], target, groups);
  const without = (values: readonly string[]) => values.filter((entry) => entry !== value);
  return projects.map((entry) => {
    if (entry.id !== projectId) return entry;
    const next: Project = { ...entry };
    if (entry.links) next.links = { ...entry.links, [list]: without(entry.links[list]) };
    const flat = entry[list];
    if (Array.isArray(flat)) next[list] = without(flat);
    return next;
  });
}
