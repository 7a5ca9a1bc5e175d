// The sidebar search over the library: which folders the native search
// reads, the in-memory search of loaded documents, and how both merge.
import type { FileTreeNode } from "../appState";
import { basename, isSameOrUnder, parentPath } from "../../platform/paths";
import { treePaths } from "./completeTree";

export const SEARCH_FIELDS = ["name", "content", "notes", "tasks", "resources"] as const;
export type SearchField = (typeof SEARCH_FIELDS)[number];

export interface SearchResult {
  path: string;
  name: string;
  matches: SearchField[];
}

/** What a Folder gives the search: its own folder and the documents it lists. */
export interface SearchedFolder {
  folderPath?: string | null;
  filePaths: readonly string[];
}

/**
 * The shortest folders that cover the search root, every folder of the tree,
 * every Folder's folder and the folder of every listed file: nothing searched twice.
 */
export function searchFolders(searchRoot: string | null, roots: readonly FileTreeNode[], groups: readonly SearchedFolder[] = []): string[] {
  const folders: string[] = [];
  const visit = (node: FileTreeNode) => {
    folders.push(node.type === "folder" ? node.path : parentPath(node.path));
    node.children?.forEach(visit);
  };
  roots.forEach(visit);
  for (const group of groups) {
    if (group.folderPath) folders.push(group.folderPath);
    for (const path of group.filePaths) folders.push(parentPath(path));
  }
  if (searchRoot) folders.push(searchRoot);
  const unique = [...new Set(folders.filter((path) => path.startsWith("/")))].sort((a, b) => a.length - b.length || (a < b ? -1 : 1));
  const kept: string[] = [];
  for (const folder of unique) if (!kept.some((base) => isSameOrUnder(folder, base))) kept.push(folder);
  return kept;
}

interface Item {
  title?: string;
  content?: string;
  deleted?: boolean;
}
/** What the search reads of a loaded document's data. */
export interface SearchableData {
  notes?: readonly Item[];
  tasks?: readonly Item[];
  resources?: readonly Item[];
}

/** Matches among the documents whose data is in memory; items in the Trash do not count. */
export function searchLoadedDocuments(query: string, documents: Readonly<Record<string, SearchableData>>): SearchResult[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [];
  const has = (text: unknown) => typeof text === "string" && text.toLowerCase().includes(needle);
  const results: SearchResult[] = [];
  for (const [path, data] of Object.entries(documents)) {
    const matches: SearchField[] = [];
    if (has(basename(path))) matches.push("name");
    if ((data.notes ?? []).some((note) => !note.deleted && (has(note.title) || has(note.content)))) matches.push("notes");
    if ((data.tasks ?? []).some((task) => !task.deleted && has(task.content))) matches.push("tasks");
    if ((data.resources ?? []).some((resource) => !resource.deleted && has(resource.title))) matches.push("resources");
    if (matches.length > 0) results.push({ path, name: basename(path), matches });
  }
  return results;
}

/**
 * Native results first, each joined with the in-memory matches of its path;
 * only files under the search root or in the tree count, and a result shows
 * when one of its matched fields is switched on.
 */
export function mergeSearchResults(
  native: readonly SearchResult[],
  loaded: readonly SearchResult[],
  options: { searchRoot: string | null; roots: readonly FileTreeNode[]; fields: ReadonlySet<SearchField> },
): SearchResult[] {
  const inTree = treePaths(options.roots);
  const counts = (path: string) => inTree.has(path) || (options.searchRoot !== null && isSameOrUnder(path, options.searchRoot));
  const byPath = new Map<string, SearchResult>();
  for (const result of [...native, ...loaded]) {
    if (!counts(result.path)) continue;
    const known = byPath.get(result.path);
    byPath.set(result.path, known ? { ...known, matches: [...new Set([...known.matches, ...result.matches])] } : { ...result, matches: [...result.matches] });
  }
  return [...byPath.values()]
    .map((result) => ({ ...result, matches: result.matches.filter((field) => options.fields.has(field)) }))
    .filter((result) => result.matches.length > 0);
}
