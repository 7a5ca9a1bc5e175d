// The New Folder dialog of the tree: a plain folder made inside another one,
// shown in the tree under its opened parent and linked to the chosen
// Projects. Inside a Project's folder, Folders are made instead.
import type { FileTreeNode } from "../../model/appState";
import { setExpanded } from "../../model/libraryTree";
import { addProjectLink, type Group, type Project } from "../../model/projectLayout";
import { asNativeError, entryNameProblem } from "../../platform/native";
import { isSameOrUnder, joinPath } from "../../platform/paths";

type Settings = Record<string, unknown>;

export const INSIDE_PROJECT = "Create a Folder inside a Project folder.";
export const FOLDER_EXISTS = "A folder with that name already exists. Choose a different name.";

export interface NewFolderDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  pathExists(path: string): Promise<boolean>;
  createDirectory(path: string): Promise<unknown>;
  selectedProjects(): string[];
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

const records = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The tree with `node` among the children of `parent`, or unchanged when the parent is not shown. */
function withChild(nodes: readonly FileTreeNode[], parent: string, node: FileTreeNode): FileTreeNode[] {
  return nodes.map((entry) => {
    if (entry.type !== "folder" || !isSameOrUnder(parent, entry.path)) return entry;
    const children = entry.children ?? [];
    if (entry.path !== parent) return { ...entry, children: withChild(children, parent, node) };
    return children.some((child) => child.path === node.path) ? entry : { ...entry, children: [...children, node] };
  });
}

/** Makes the folder; answers whether it was made (a refusal or failure has been shown). */
export async function createPlainFolder(deps: NewFolderDeps, parent: string, name: string): Promise<boolean> {
  const settings = deps.settings();
  const projects = records<Project>(settings.projects);
  if (projects.some((project) => typeof project.folderPath === "string" && project.folderPath !== "" && isSameOrUnder(parent, project.folderPath))) {
    deps.showErrorToast(INSIDE_PROJECT);
    return false;
  }
  const problem = entryNameProblem(name);
  if (problem !== null || name.trim() === "") {
    if (problem !== null) deps.showErrorToast(problem);
    return false;
  }
  const path = joinPath(parent, name.trim());
  try {
    if (await deps.pathExists(path)) {
      deps.showErrorToast(FOLDER_EXISTS);
      return false;
    }
    await deps.createDirectory(path);
  } catch (error) {
    deps.log("Creating a folder failed:", error);
    deps.showErrorToast(asNativeError(error, "create the folder").message);
    return false;
  }
  const current = deps.settings();
  const node: FileTreeNode = { name: name.trim(), path, type: "folder", expanded: false, children: [] };
  const tree = setExpanded(withChild(records<FileTreeNode>(current.fileTree), parent, node), parent, true);
  const chosen = deps.selectedProjects();
  deps.updateSettings({
    fileTree: tree,
    ...(chosen.length > 0 ? { projects: addProjectLink(records<Project>(current.projects), chosen, { folderPath: path }, records<Group>(current.fileGroups)) } : {}),
  });
  return true;
}
