// The file tree read again (at start-up and after outside changes): the
// library folder is read afresh, so its rows follow the disk, new entries and
// gone ones alike, while a row's open or closed state is kept; roots outside
// the library (connected folders and files) are read again each on its own,
// and one that cannot be read keeps its cached children. Without a saved tree
// every folder starts collapsed.
import type { FileTreeNode } from "../model/appState";
import { parentPath } from "../platform/paths";
import { asNativeError, type DirectoryNode } from "../platform/native";

export interface TreeClient {
  readDirectory(path: string): Promise<DirectoryNode>;
}

/** A client whose first read of the library is the one sent now; the tree is built later, from what the page holds then. */
export function libraryReadAhead(client: TreeClient, library: string | null): TreeClient {
  let ahead = library ? client.readDirectory(library) : null;
  ahead?.catch(() => undefined);
  return {
    readDirectory: (path) => {
      const sent = path === library ? ahead : null;
      ahead = null;
      return sent ?? client.readDirectory(path);
    },
  };
}

function toTreeNode(node: DirectoryNode, cached?: FileTreeNode): FileTreeNode {
  if (node.type !== "folder") return { name: node.name, path: node.path, type: "file", ...(node.entryToken ? { entryToken: node.entryToken } : {}) };
  const before = new Map((cached?.children ?? []).map((child) => [child.path, child]));
  return {
    ...(cached ?? {}),
    name: node.name,
    path: node.path,
    type: "folder",
    ...(node.entryToken ? { entryToken: node.entryToken } : {}),
    expanded: cached?.expanded ?? false,
    children: (node.children ?? []).map((child) => toTreeNode(child, before.get(child.path))),
  };
}

export const FOLDER_REFRESH_FAILED = "Failed to refresh a folder of the file tree:";
/** What an unreadable folder is logged as after an outside change made the read. */
export const CHANGED_FOLDER_REFRESH_FAILED = "Failed to refresh an externally changed directory:";

async function refreshNode(client: TreeClient, node: FileTreeNode, failure: string): Promise<FileTreeNode> {
  if (node.type !== "folder") return node;
  try {
    return toTreeNode(await client.readDirectory(node.path), node);
  } catch (error) {
    console.error(failure, error);
    return node;
  }
}

/**
 * The library's rows: its entries, or the library itself as one open
 * "Velmar" folder when it is empty or the tree already shows it that way.
 */
function libraryRows(root: DirectoryNode, library: string, cached: readonly FileTreeNode[]): FileTreeNode[] {
  const shownWhole = cached.find((node) => node.path === library);
  const entries = root.children ?? [];
  if (shownWhole === undefined && entries.length > 0) {
    const before = new Map(cached.map((node) => [node.path, node]));
    return entries.map((entry) => toTreeNode(entry, before.get(entry.path)));
  }
  return [toTreeNode({ ...root, name: "Velmar", path: library, type: "folder" }, shownWhole ?? { name: "Velmar", path: library, type: "folder", expanded: true })];
}

const inLibrary = (node: FileTreeNode, library: string) => node.path === library || parentPath(node.path) === library;

/** The folders opened beside the library, each read on its own. */
export const foldersBesideLibrary = (tree: unknown, library: string): FileTreeNode[] =>
  Array.isArray(tree) ? (tree as FileTreeNode[]).filter((node) => node.type === "folder" && !inLibrary(node, library)) : [];

/**
 * The tree to show, or null to leave the current one. With `besides` "kept" only the library is read: the roots beside
 * it stay as they were given, so a slow folder there holds nothing back.
 */
export async function refreshLibraryTree(
  client: TreeClient,
  library: string | null,
  saved: unknown,
  failure = FOLDER_REFRESH_FAILED,
  besides: "read" | "kept" = "read",
): Promise<FileTreeNode[] | null> {
  const cached = Array.isArray(saved) ? (saved as FileTreeNode[]) : [];
  const refreshAll = async (nodes: FileTreeNode[]) => (besides === "kept" ? nodes : Promise.all(nodes.map((node) => refreshNode(client, node, failure))));
  if (!library) return cached.length > 0 ? refreshAll(cached) : null;
  let root: DirectoryNode;
  try {
    root = await client.readDirectory(library);
  } catch (error) {
    if (asNativeError(error).code !== "missing") console.error("Failed to read the library folder:", error);
    return cached.length > 0 ? refreshAll(cached) : null;
  }
  return [...libraryRows(root, library, cached), ...(await refreshAll(cached.filter((node) => !inLibrary(node, library))))];
}
