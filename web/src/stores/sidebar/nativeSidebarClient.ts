// The sidebar's calls to the core, over the page's one native client.
import type { FileTreeNode } from "../../model/appState";
import type { SearchField, SearchResult } from "../../model/libraryTree";
import type { DirectoryNode, NativeClient } from "../../platform/native";
import type { SidebarClient } from "./sidebarController";

function toTreeNode(node: DirectoryNode): FileTreeNode {
  if (node.type !== "folder") return { name: node.name, path: node.path, type: "file" };
  return { name: node.name, path: node.path, type: "folder", expanded: false, children: (node.children ?? []).map(toTreeNode) };
}

function toResults(value: unknown): SearchResult[] {
  const results = (value as { results?: unknown } | null)?.results;
  if (!Array.isArray(results)) return [];
  return results.flatMap((entry) => {
    const r = entry as { path?: unknown; name?: unknown; matches?: unknown };
    if (typeof r.path !== "string") return [];
    const matches = Array.isArray(r.matches) ? (r.matches.filter((m) => typeof m === "string") as SearchField[]) : [];
    return [{ path: r.path, name: typeof r.name === "string" ? r.name : r.path.slice(r.path.lastIndexOf("/") + 1), matches }];
  });
}

export function nativeSidebarClient(client: NativeClient): SidebarClient {
  return {
    pickWorkspaceGrants: () => client.pickWorkspaceGrants(),
    readDirectory: async (path) => toTreeNode(await client.readDirectory(path)),
    moveEntry: (path, destinationPath) => client.moveEntry(path, destinationPath),
    renameEntry: (path, newName) => client.renameEntry(path, newName),
    searchFiles: async (requestId, folderPaths, query) => {
      const reply = await client.invoke("search_files_v2", { requestId, folderPaths, query });
      return { requestId, results: toResults(reply) };
    },
    cancelSearch: (requestId) => client.invoke("cancel_search", { requestId }),
  };
}
