// A Project's own documents in the Folders list: those of its folder that no
// Folder holds, split into the block above the Folders and the one the user
// keeps below them (`projectFilesBelow`), and whether a dragged document may
// be dropped on those blocks.
import type { FileTreeNode } from "../appState";
import { isSameOrUnder, parentPath } from "../../platform/paths";

const DOCUMENT = /\.(md|markdown|mdlock)$/i;
const MOVABLE = /\.(md|markdown)$/i;

export interface ProjectFilesInput {
  folderPath: string;
  /** The Folders' own folders and listed documents. */
  groups: readonly { folderPath?: string | null; filePaths: readonly string[] }[];
  below: readonly string[];
  /** The Overview shows in its own row. */
  overview: string | null;
}

export interface ProjectFileBlocks {
  top: string[];
  bottom: string[];
}

function documentsUnder(nodes: readonly FileTreeNode[], folder: string, out: string[]): void {
  for (const node of nodes) {
    if (node.type === "file") {
      if (DOCUMENT.test(node.path) && isSameOrUnder(node.path, folder) && node.path !== folder) out.push(node.path);
    } else if (node.children && (isSameOrUnder(node.path, folder) || isSameOrUnder(folder, node.path))) {
      documentsUnder(node.children, folder, out);
    }
  }
}

/** The Project's documents outside every Folder: above the Folders, and below them in the kept order. */
export function projectFileBlocks(tree: readonly FileTreeNode[], input: ProjectFilesInput): ProjectFileBlocks {
  const found: string[] = [];
  documentsUnder(tree, input.folderPath, found);
  const listed = new Set(input.groups.flatMap((group) => group.filePaths));
  const folders = input.groups.map((group) => group.folderPath).filter((path): path is string => typeof path === "string" && path !== "");
  const own = [...new Set(found)].filter((path) => path !== input.overview && !listed.has(path) && !folders.some((folder) => isSameOrUnder(path, folder)));
  const below = input.below.filter((path) => own.includes(path));
  return { top: own.filter((path) => !below.includes(path)), bottom: below };
}

/**
 * Whether a document dragged onto the blocks may move into the Project: a
 * Markdown document inside the library that is not already in the Project's folder.
 */
export function mayMoveIntoProject(path: string, input: { library: string | null; projectFolder: string | null }): boolean {
  if (!input.library || !input.projectFolder || !MOVABLE.test(path)) return false;
  return isSameOrUnder(path, input.library) && parentPath(path) !== input.projectFolder;
}

export interface MoveIntoProjectInput {
  library: string | null;
  /** The Projects of the current tab. */
  tabProjects: readonly { id: string; folderPath?: string | null }[];
  /** The Folder the drag started in, or null for the tree and the other lists. */
  fromFolder: { folderPath?: string | null; projectId?: string | null } | null;
}

/**
 * The Project a dragged document may move into, or null. From no Folder: a
 * Markdown document of the library, when the tab has exactly one Project with
 * a folder that does not already hold it. From a Folder whose folder holds
 * the document: the tab's one Project, else the Folder's own Project when the
 * tab shows it, as long as that Project has a folder.
 */
export function moveIntoProjectTarget(path: string, input: MoveIntoProjectInput): string | null {
  const single = input.tabProjects.length === 1 ? input.tabProjects[0]! : null;
  if (input.fromFolder === null) {
    return single && mayMoveIntoProject(path, { library: input.library, projectFolder: single.folderPath ?? null }) ? single.id : null;
  }
  const folderPath = input.fromFolder.folderPath;
  if (!folderPath || path === folderPath || !isSameOrUnder(path, folderPath)) return null;
  const project = single ?? input.tabProjects.find((candidate) => candidate.id === input.fromFolder!.projectId) ?? null;
  return project?.folderPath ? project.id : null;
}
