// The file tree at start-up: a saved tree is read again folder by folder
// (a folder that cannot be read keeps its cached children); without one the
// library folder itself is read, every folder collapsed.
import type { FileTreeNode } from "../model/appState";
import { asNativeError, type DirectoryNode } from "../platform/native";

interface TreeClient {
  readDirectory(path: string): Promise<DirectoryNode>;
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

async function refreshNode(client: TreeClient, node: FileTreeNode): Promise<FileTreeNode> {
  if (node.type !== "folder") return node;
  try {
    return toTreeNode(await client.readDirectory(node.path), node);
  } catch (error) {
    console.error("Failed to refresh a folder of the file tree:", error);
    return node;
  }
}

/** The tree to show, or null to leave the current one. */
export async function refreshLibraryTree(client: TreeClient, library: string | null, saved: unknown): Promise<FileTreeNode[] | null> {
  const cached = Array.isArray(saved) ? (saved as FileTreeNode[]) : [];
  if (cached.length > 0) return Promise.all(cached.map((node) => refreshNode(client, node)));
  if (!library) return null;
  let root: DirectoryNode;
  try {
    root = await client.readDirectory(library);
  } catch (error) {
    if (asNativeError(error).code !== "missing") console.error("Failed to read the library folder:", error);
    return null;
  }
  const children = root.children ?? [];
  if (children.length === 0) return [{ name: "Velmar", path: library, type: "folder", expanded: true, children: [] }];
  return children.map((child) => toTreeNode(child));
}
