// Menu entries that start library layout operations on a plain folder.
import { call } from "./actions";
import type { LibraryFacts } from "./facts";
import { item, submenu, type MenuEntry } from "./entries";

/** A folder that is neither a Project's nor a Folder's can join a Project as a Folder. */
export function addFolderToProject(path: string, facts: LibraryFacts): MenuEntry[] {
  const owned = facts.projects.some((project) => project.folderPath === path) || facts.folders.some((folder) => folder.folderPath === path);
  const projects = facts.projects.filter((project) => !!project.folderPath && project.folderPath !== path);
  if (owned || projects.length === 0) return [];
  return [submenu("Add to Project as Folder…", projects.map((project) => item(project.name, call("addFolderToProject", path, project.id))))];
}
