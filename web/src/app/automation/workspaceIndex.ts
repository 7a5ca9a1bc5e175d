// What the workspace knows, read fresh for every call: the folders a tool may
// reach (roots), the documents it lists, and the selected Project and Folder.
import type { FileTreeNode, FolderRecord, ProjectRecord } from "../../model/appState";
import { acceptableDocumentPath, acceptableFolderPath, fileName } from "../../stores/automation";

export interface WorkspaceSnapshot {
  ready: boolean;
  view: string;
  activeFile: string | null;
  homeFolder: string | null;
  fileTree: readonly FileTreeNode[];
  openFiles: readonly { path: string; name: string }[];
  groups: readonly FolderRecord[];
  projects: readonly ProjectRecord[];
  activeProjectIds: readonly string[];
  focusedGroupId: string | null;
  /** Pinned and Next documents. */
  extraPaths: readonly string[];
}

export interface KnownDocument {
  path: string;
  name: string;
}

function walk(nodes: readonly FileTreeNode[], visit: (node: FileTreeNode) => void): void {
  for (const node of nodes) {
    visit(node);
    if (node.children) walk(node.children, visit);
  }
}

export function workspaceRoots(s: WorkspaceSnapshot): string[] {
  const candidates: unknown[] = [s.homeFolder];
  walk(s.fileTree, (node) => node.type === "folder" && candidates.push(node.path));
  candidates.push(...s.groups.map((g) => g.folderPath), ...s.projects.map((p) => p.folderPath));
  const roots = new Set<string>();
  for (const candidate of candidates) {
    const root = acceptableFolderPath(candidate);
    if (root !== null) roots.add(root);
  }
  return [...roots].sort();
}

export function knownDocuments(s: WorkspaceSnapshot): KnownDocument[] {
  const found = new Map<string, KnownDocument>();
  const add = (path: unknown, name?: string) => {
    const accepted = acceptableDocumentPath(path);
    if (accepted !== null && !found.has(accepted)) found.set(accepted, { path: accepted, name: name || fileName(accepted) });
  };
  walk(s.fileTree, (node) => node.type === "file" && add(node.path, node.name));
  for (const open of s.openFiles) add(open.path, open.name);
  for (const group of s.groups) for (const path of group.filePaths ?? []) add(path);
  for (const path of s.extraPaths) add(path);
  return [...found.values()];
}

const brief = (record: { id: string; name: string; folderPath?: string | undefined }) => ({
  id: record.id,
  name: record.name,
  ...(record.folderPath ? { folderPath: record.folderPath } : {}),
});

/** The one selected Project (none unless exactly one), and the focused Folder. */
export function activeScope(s: WorkspaceSnapshot) {
  const selected = s.activeProjectIds.length === 1 ? s.projects.find((p) => p.id === s.activeProjectIds[0]) : undefined;
  const group = s.focusedGroupId !== null ? s.groups.find((g) => g.id === s.focusedGroupId) : undefined;
  return { activeProject: selected ? brief(selected) : null, activeGroup: group ? brief(group) : null };
}

export function workspaceOverview(s: WorkspaceSnapshot) {
  const scope = activeScope(s);
  return {
    ready: s.ready,
    view: s.view,
    ...(s.activeFile !== null ? { activeFile: s.activeFile } : {}),
    ...(s.homeFolder !== null ? { homeFolder: s.homeFolder } : {}),
    openFiles: s.openFiles.map(({ path, name }) => ({ path, name })),
    ...(scope.activeProject ? { activeProject: scope.activeProject } : {}),
    ...(scope.activeGroup ? { activeGroup: scope.activeGroup } : {}),
    groups: s.groups.map((g) => ({
      id: g.id, name: g.name, ...(g.folderPath ? { folderPath: g.folderPath } : {}), ...(g.projectId ? { projectId: g.projectId } : {}), filePaths: [...g.filePaths],
    })),
    projects: s.projects.map(brief),
    roots: workspaceRoots(s),
    knownDocumentCount: knownDocuments(s).length,
    documentScope: "Known Markdown documents in the current workspace; no filesystem scan.",
  };
}
