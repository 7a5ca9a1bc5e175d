// What Quick Search searches: the library's documents, Projects and Folders
// with the document data in memory, and where each file belongs.
import type { FileTreeNode } from "../appState";
import { isSameOrUnder } from "../../platform/paths";
import { projectIndex, type Group, type Project } from "../projectLayout";
import { QUICK_COMMANDS, type QuickCommand } from "./commands";
import { isDocumentPath } from "./terms";

interface ItemText {
  title?: string;
  content?: string;
  url?: string;
  deleted?: boolean;
}

/** What the ranking reads of a document's data in memory. */
export interface SearchedData {
  notes?: readonly ItemText[];
  tasks?: readonly ItemText[];
  resources?: readonly ItemText[];
}

export interface LibraryProject {
  id: string;
  name: string;
  folderPath?: string;
}

export interface LibraryFolder {
  id: string;
  name: string;
  projectId?: string;
  folderPath?: string;
  filePaths: readonly string[];
}

export interface QuickSearchLibrary {
  files: readonly string[];
  projects: readonly LibraryProject[];
  folders: readonly LibraryFolder[];
  fileData: Readonly<Record<string, SearchedData>>;
  /** Most recent first. */
  recentFiles: readonly string[];
  commands: readonly QuickCommand[];
}

export interface LibraryInput {
  tree: readonly FileTreeNode[];
  projects: readonly Project[];
  folders: readonly Group[];
  fileData: Readonly<Record<string, SearchedData>>;
  recentFiles: readonly string[];
  connectedOnly: boolean;
}

function treeDocuments(nodes: readonly FileTreeNode[], into: string[]): void {
  for (const node of nodes) {
    if (node.type === "file") into.push(node.path);
    if (node.children) treeDocuments(node.children, into);
  }
}

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

/** Every document of the tree and of the Folders once; with `connectedOnly`, those a Folder lists or a Project covers. */
export function libraryFiles(input: Pick<LibraryInput, "tree" | "projects" | "folders" | "connectedOnly">): string[] {
  const found: string[] = [];
  treeDocuments(input.tree, found);
  for (const folder of input.folders) found.push(...folder.filePaths);
  const files = [...new Set(found.filter(isDocumentPath))];
  if (!input.connectedOnly) return files;
  const listed = new Set(input.folders.flatMap((folder) => folder.filePaths));
  const index = projectIndex(input.projects, input.folders);
  return files.filter((path) => listed.has(path) || index.effectiveProjectIds(path).length > 0);
}

export function quickSearchLibrary(input: LibraryInput): QuickSearchLibrary {
  return {
    files: libraryFiles(input),
    projects: input.projects.map((project) => ({ id: project.id, name: project.name, folderPath: text(project.folderPath) })),
    folders: input.folders.map((folder) => ({
      id: folder.id,
      name: folder.name,
      projectId: text(folder.projectId),
      folderPath: text(folder.folderPath),
      filePaths: folder.filePaths,
    })),
    fileData: input.fileData,
    recentFiles: input.recentFiles,
    commands: QUICK_COMMANDS,
  };
}

export interface FilePlace {
  projects: LibraryProject[];
  folders: LibraryFolder[];
  /** The first Project's name and the first Folder's name, joined by " › "; either may be missing. */
  text: string;
}

/** The Folders that list the file or hold it, and the Projects owning one of them or holding the file. */
export function filePlace(library: Pick<QuickSearchLibrary, "projects" | "folders">, path: string): FilePlace {
  const folders = library.folders.filter((folder) => folder.filePaths.includes(path) || (!!folder.folderPath && isSameOrUnder(path, folder.folderPath)));
  const owners = new Set(folders.map((folder) => folder.projectId).filter((id) => id !== undefined));
  const projects = library.projects.filter((project) => owners.has(project.id) || (!!project.folderPath && isSameOrUnder(path, project.folderPath)));
  const text = [projects[0]?.name, folders[0]?.name].filter((name): name is string => !!name).join(" › ");
  return { projects, folders, text };
}
