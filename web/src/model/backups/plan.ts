// The backup plan: which documents have resource folders, the tree the Data
// tab offers, the files a backup holds, and the sizes its rows show.
import type { FileTreeNode } from "../appState";
import { isSameOrUnder } from "../../platform/paths";

const DOCUMENT = /\.(md|markdown|mdlock)$/i;
const MARKDOWN = /\.(md|markdown)$/i;
const EXTENSION = /\.(md|markdown|mdlock)$/i;

export const isDocumentFile = (path: string): boolean => DOCUMENT.test(path);
export const isMarkdownFile = (path: string): boolean => MARKDOWN.test(path);

/** Document path to its resource folder path. */
export type ResourceFolderMap = ReadonlyMap<string, string>;

function insideBackupFolder(path: string, backupFolder: string | null): boolean {
  return backupFolder !== null && backupFolder !== "" && isSameOrUnder(path, backupFolder);
}

/** Folders standing beside a document of the same name, level by level. */
export function resourceFolderCandidates(tree: readonly FileTreeNode[]): Map<string, string> {
  const out = new Map<string, string>();
  const walk = (level: readonly FileTreeNode[]) => {
    const documents = new Map<string, string>();
    for (const node of level) if (node.type === "file" && isDocumentFile(node.path)) documents.set(node.path.replace(EXTENSION, ""), node.path);
    for (const node of level) {
      if (node.type !== "folder") continue;
      const document = documents.get(node.path);
      if (document !== undefined) out.set(document, node.path);
      walk(node.children ?? []);
    }
  };
  walk(tree);
  return out;
}

/** The candidates the core confirms as managed resource folders; a failing check leaves its document out. */
export async function findResourceFolders(tree: readonly FileTreeNode[], check: (documentPath: string) => Promise<boolean>): Promise<Map<string, string>> {
  const candidates = [...resourceFolderCandidates(tree)];
  const answers = await Promise.all(candidates.map(([document]) => check(document).catch(() => false)));
  return new Map(candidates.filter((_, i) => answers[i] === true));
}

/** The file tree without resource folders and without the backup folder. */
export function backupTree(tree: readonly FileTreeNode[], folders: ResourceFolderMap, backupFolder: string | null): FileTreeNode[] {
  const resourceFolders = new Set(folders.values());
  const prune = (nodes: readonly FileTreeNode[]): FileTreeNode[] =>
    nodes
      .filter((node) => !insideBackupFolder(node.path, backupFolder) && !(node.type === "folder" && resourceFolders.has(node.path)))
      .map((node) => (node.type === "folder" ? { ...node, children: prune(node.children ?? []) } : node));
  return prune(tree);
}

function findNode(tree: readonly FileTreeNode[], path: string): FileTreeNode | null {
  for (const node of tree) {
    if (node.path === path) return node;
    if (node.type === "folder" && isSameOrUnder(path, node.path)) {
      const found = findNode(node.children ?? [], path);
      if (found) return found;
    }
  }
  return null;
}

/** Every file at or under the nodes, in tree order. */
export function filesUnder(nodes: readonly FileTreeNode[], backupFolder: string | null = null): string[] {
  const out: string[] = [];
  const walk = (level: readonly FileTreeNode[]) => {
    for (const node of level) {
      if (insideBackupFolder(node.path, backupFolder)) continue;
      if (node.type === "file") out.push(node.path);
      else walk(node.children ?? []);
    }
  };
  walk(nodes);
  return out;
}

/** A document's resource files: all of them, or only the saved conversations. */
export function resourceFiles(tree: readonly FileTreeNode[], folder: string, backupFolder: string | null, includeAll: boolean): string[] {
  const node = findNode(tree, folder);
  if (!node) return [];
  const files = filesUnder([node], backupFolder);
  if (includeAll) return files;
  const conversations = `${folder}/Conversations`;
  return files.filter((path) => isSameOrUnder(path, conversations) && isMarkdownFile(path));
}

export interface BackupPlanInput {
  tree: readonly FileTreeNode[];
  selection: readonly string[];
  backupFolder: string | null;
  includeResourceFiles: boolean;
  folders: ResourceFolderMap;
}

/** The files a backup holds: selected files of the backup tree, each with its resource files. */
export function backupFiles(input: BackupPlanInput): string[] {
  const selected = new Set(input.selection);
  const out = new Set<string>();
  for (const path of filesUnder(backupTree(input.tree, input.folders, input.backupFolder))) {
    if (!selected.has(path)) continue;
    out.add(path);
    const folder = input.folders.get(path);
    if (folder !== undefined) for (const file of resourceFiles(input.tree, folder, input.backupFolder, input.includeResourceFiles)) out.add(file);
  }
  return [...out];
}

/** A row's byte count: its files and, when given, their resource files; none when no size is known. */
export function rowSize(node: FileTreeNode, sizes: ReadonlyMap<string, number>, resourceFilesOf: ReadonlyMap<string, readonly string[]> | null): number | null {
  let total = 0;
  let known = false;
  for (const file of filesUnder([node])) {
    for (const path of [file, ...(resourceFilesOf?.get(file) ?? [])]) {
      const size = sizes.get(path);
      if (size === undefined) continue;
      total += size;
      known = true;
    }
  }
  return known ? total : null;
}

// ---- selection in the backup tree ---------------------------------------------

export type CheckState = "checked" | "indeterminate" | "unchecked";

/** A folder's target files: its documents at any depth, or all its files when it holds none. */
export function folderTargets(folder: FileTreeNode): string[] {
  const files = filesUnder([folder]);
  const documents = files.filter(isDocumentFile);
  return documents.length > 0 ? documents : files;
}

export function folderState(folder: FileTreeNode, selection: ReadonlySet<string>): CheckState {
  const targets = folderTargets(folder);
  if (targets.length > 0 && targets.every((path) => selection.has(path))) return "checked";
  return filesUnder([folder]).some((path) => selection.has(path)) ? "indeterminate" : "unchecked";
}

export function toggleFolder(folder: FileTreeNode, selection: readonly string[]): string[] {
  const set = new Set(selection);
  if (folderState(folder, set) === "checked") for (const path of filesUnder([folder])) set.delete(path);
  else for (const path of folderTargets(folder)) set.add(path);
  return [...set];
}

export function toggleFile(path: string, selection: readonly string[]): string[] {
  return selection.includes(path) ? selection.filter((p) => p !== path) : [...selection, path];
}

export function allDocumentsState(tree: readonly FileTreeNode[], selection: ReadonlySet<string>): CheckState {
  const documents = filesUnder(tree).filter(isDocumentFile);
  const chosen = documents.filter((path) => selection.has(path)).length;
  if (documents.length > 0 && chosen === documents.length) return "checked";
  return chosen > 0 ? "indeterminate" : "unchecked";
}

/** Selects every document of the tree, or deselects them all when all were selected; files outside the tree stay. */
export function toggleAllDocuments(tree: readonly FileTreeNode[], selection: readonly string[]): string[] {
  const documents = filesUnder(tree).filter(isDocumentFile);
  const set = new Set(selection);
  if (allDocumentsState(tree, set) === "checked") for (const path of documents) set.delete(path);
  else for (const path of documents) set.add(path);
  return [...set];
}
