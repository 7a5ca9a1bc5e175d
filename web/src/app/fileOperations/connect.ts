// Connecting outside files and folders to the library's tree, or a chosen
// folder to the current Project; their grants are checked afterwards.
import type { FileTreeNode } from "../../model/appState";
import { addRoots, findNode } from "../../model/libraryTree";
import { pickedPath } from "../../stores/activation/paths";
import { basename, parentPath } from "../../platform/paths";
import { addProjectLink, type Group, type Project } from "../../model/projectLayout";
import { hasMarkdownFile } from "../../views/outline";

type Settings = Record<string, unknown>;

export const CONNECT_FILE_FAILED = "Couldn't connect that file. Please try selecting it again.";

export interface ConnectDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  pickSingleFileGrant(): Promise<unknown>;
  select(path: string): void;
  loadData(path: string): Promise<void>;
  /** Checks the saved grants and saves once they hold. */
  verifyGrants(): Promise<void>;
  showErrorToast(text: string): void;
  log(message: string, error: unknown): void;
}

const records = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const treeOf = (settings: Settings) => (Array.isArray(settings.fileTree) ? (settings.fileTree as FileTreeNode[]) : []);

/** Asks for one file and shows it in the tree (once), selected, with its data loaded; its path, or null. */
export async function connectFile(deps: ConnectDeps): Promise<string | null> {
  try {
    const path = pickedPath(await deps.pickSingleFileGrant());
    if (path === null) return null;
    const tree = treeOf(deps.settings());
    if (findNode(tree, path) === null) deps.updateSettings({ fileTree: addRoots(tree, [{ name: basename(path), path, type: "file" }]) });
    deps.select(path);
    await deps.loadData(path);
    await deps.verifyGrants();
    return path;
  } catch (error) {
    deps.log("Connecting a file failed:", error);
    deps.showErrorToast(CONNECT_FILE_FAILED);
    return null;
  }
}

export interface FoldersAddedDeps {
  settings(): Settings;
  updateSettings(patch: Settings): void;
  /** The Projects chosen where the folders were added: the File Manager's Project, else the current tab's. */
  selectedProjects(): string[];
  select(paths: readonly string[]): void;
  verifyGrants(): Promise<unknown>;
  /** Queues the question that names a folder's first document. */
  askToName(folders: readonly { folderPath: string; folderName: string }[]): void;
}

/**
 * Folders just added as tree roots: linked to the chosen Projects, the last one current, all selected, grants
 * checked; each without a Markdown document (a flat one looks at its own files only) is asked for its first.
 */
export async function foldersAdded(deps: FoldersAddedDeps, paths: readonly string[]): Promise<void> {
  if (paths.length === 0) return;
  const chosen = deps.selectedProjects();
  const settings = deps.settings();
  const projects = paths.reduce(
    (list, folderPath) => addProjectLink(list, chosen, { folderPath }, records<Group>(settings.fileGroups)),
    records<Project>(settings.projects),
  );
  deps.updateSettings({ currentFolder: paths[paths.length - 1], ...(chosen.length > 0 ? { projects } : {}) });
  deps.select(paths);
  await deps.verifyGrants();
  const roots = paths.flatMap((path) => findNode(treeOf(deps.settings()), path) ?? []);
  const empty = roots.filter((root) => root.type === "folder" && !hasMarkdownFile(root.children ?? [], root.mode !== "flat"));
  if (empty.length > 0) deps.askToName(empty.map((root) => ({ folderPath: root.path, folderName: root.name })));
}

/** A Folder added just before the last reload asks for its first document now, while that Folder is still there. */
export function askPendingStarter(settings: Settings, starter: { folderPath: string; folderName: string } | null, ask: FoldersAddedDeps["askToName"]): void {
  if (starter === null) return;
  const folders = records<{ folderPath?: unknown }>(settings.fileGroups);
  if (folders.some((folder) => folder.folderPath === starter.folderPath)) ask([starter]);
}

/** What a single chosen folder may become for the one Project chosen where the user acts. */
export type ProjectFolderChoice = { project: Project; inside: boolean };

/**
 * The Project a single chosen folder may join: the one Project chosen where the user acts, when it has a folder
 * and the chosen folder is not that folder itself. `inside` when the folder already lies directly in the
 * Project's folder: it becomes a Folder there at once; any other folder is offered the move into the Project.
 */
export function projectForFolder(settings: Settings, chosen: readonly string[], folderPath: string): ProjectFolderChoice | null {
  if (chosen.length !== 1) return null;
  const project = records<Project>(settings.projects).find((candidate) => candidate.id === chosen[0]);
  const home = project?.folderPath;
  if (typeof home !== "string" || home === "" || folderPath === home) return null;
  return { project: project!, inside: parentPath(folderPath) === home };
}

export interface OfferToProjectDeps {
  /** Resolves once the saved state, with its Projects, is in place. */
  whenReady(): Promise<void>;
  settings(): Settings;
  selectedProjects(): string[];
  /** Asks whether the folder moves into the Project or is connected where it is; null when cancelled. */
  askToAdopt(folderPath: string, folderName: string, projectName: string): Promise<"adopt" | "connect" | null>;
  /** The layout operation that makes a plain folder a Folder of the Project. */
  addFolderToProject(folderPath: string, projectId: string): Promise<unknown>;
}

/**
 * A single folder chosen with one Project: a folder lying directly in the Project's folder becomes its Folder at
 * once; another is asked whether it moves in. "connect" when it is to be connected as a tree root instead.
 */
export async function offerToProject(deps: OfferToProjectDeps, folderPath: string): Promise<"adopted" | "connect" | null> {
  await deps.whenReady();
  const choice = projectForFolder(deps.settings(), deps.selectedProjects(), folderPath);
  if (choice === null) return "connect";
  if (!choice.inside) {
    const answer = await deps.askToAdopt(folderPath, basename(folderPath) || "Folder", choice.project.name);
    if (answer !== "adopt") return answer;
  }
  await deps.addFolderToProject(folderPath, choice.project.id);
  return "adopted";
}
