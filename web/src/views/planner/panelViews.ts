// The right panel's view: the current file alone, its Folder, or its Project, optionally narrowed.
import type { FileTreeNode, PanelView } from "../../model/appState/types";
import { physicalProject } from "../../model/projectLayout/owners";
import { isSameOrUnder, uniquePaths } from "../../platform/paths";
import type { Group, Project } from "../../model/projectLayout/records";
import { existingOverviewFile } from "../../model/sidebar/overview";
import { projectFolderFiles } from "./sidebarSections";

export const PANEL_VIEW_LABELS: Record<PanelView, string> = { file: "File view", folder: "Folder view", project: "Project view" };
export type UnavailableReason = "no-folder" | "no-project" | "not-listed";

export type ResolvedPanelView =
  | { kind: "file" }
  | { kind: "list"; view: "folder" | "project"; scopeKey: string; paths: string[] }
  | { kind: "unavailable"; view: "folder" | "project"; reason: UnavailableReason };

export interface PanelViewInput {
  view: PanelView;
  activeFile: string | null;
  fileGroups: readonly Group[];
  projects: readonly Project[];
  fileTree: readonly FileTreeNode[];
}

const isLocked = (path: string) => /\.mdlock$/i.test(path);

function listOrNotListed(view: "folder" | "project", scopeKey: string, paths: string[], activeFile: string): ResolvedPanelView {
  const shown = uniquePaths(paths).filter((path) => !isLocked(path));
  return shown.includes(activeFile) ? { kind: "list", view, scopeKey, paths: shown } : { kind: "unavailable", view, reason: "not-listed" };
}

export function resolvePanelView({ view, activeFile, fileGroups, projects, fileTree }: PanelViewInput): ResolvedPanelView {
  if (view === "file" || !activeFile) return { kind: "file" };
  if (view === "folder") {
    const listing = fileGroups.filter((group) => group.filePaths.includes(activeFile));
    const group = listing.find((candidate) => candidate.folderPath && isSameOrUnder(activeFile, candidate.folderPath)) ?? listing[0];
    if (!group) return { kind: "unavailable", view, reason: "no-folder" };
    return listOrNotListed(view, `folder:${group.id}`, group.filePaths, activeFile);
  }
  const physical = physicalProject(activeFile, projects, fileGroups);
  const projectId =
    (physical && projects.some((project) => project.id === physical) ? physical : null) ??
    fileGroups.find((group) => group.projectId && group.filePaths.includes(activeFile) && projects.some((project) => project.id === group.projectId))?.projectId;
  const project = projects.find((candidate) => candidate.id === projectId);
  if (!project) return { kind: "unavailable", view, reason: "no-project" };
  return listOrNotListed(view, `project:${project.id}`, projectViewPaths(project, fileTree, fileGroups), activeFile);
}

/** A Project's documents as its view lists them: the Overview, its folder's documents, then its Folders'. */
function projectViewPaths(project: Project, fileTree: readonly FileTreeNode[], fileGroups: readonly Group[]): string[] {
  const overview = existingOverviewFile(fileTree, project);
  return [
    ...(overview ? [overview] : []),
    ...projectFolderFiles(fileTree, [project], [project.id], fileGroups),
    ...projectFolderDocuments(project, fileGroups),
  ];
}

const projectFolderDocuments = (project: Project, fileGroups: readonly Group[]) =>
  fileGroups.filter((group) => group.projectId === project.id).flatMap((group) => group.filePaths);

/**
 * The documents a Folder or Project view shows for a Project, in order
 * (the Folder view only those inside its Folders), locked ones left out.
 */
export function projectDocumentsInView(view: "folder" | "project", project: Project, fileTree: readonly FileTreeNode[], fileGroups: readonly Group[]): string[] {
  const paths = view === "project" ? projectViewPaths(project, fileTree, fileGroups) : projectFolderDocuments(project, fileGroups);
  return uniquePaths(paths).filter((path) => !isLocked(path));
}

export function unavailableText(reason: UnavailableReason): string {
  if (reason === "no-folder") return "Not in a Folder";
  if (reason === "no-project") return "Not in a Project";
  return "File not listed";
}

/** Hidden paths per view scope ("folder:<id>" or "project:<id>"). */
export type CustomViewLists = Readonly<Record<string, readonly string[]>>;
export const MAX_CUSTOM_SCOPES = 200;
export const MAX_CUSTOM_PATHS = 2_000;

function withHidden(lists: CustomViewLists, scopeKey: string, hidden: readonly string[], scopePaths: readonly string[]): Record<string, string[]> {
  const { [scopeKey]: _previous, ...others } = lists;
  const kept = uniquePaths(hidden.filter((path) => scopePaths.includes(path))).slice(0, MAX_CUSTOM_PATHS);
  const next: Record<string, string[]> = Object.fromEntries(Object.entries(others).map(([key, paths]) => [key, [...paths]]));
  if (kept.length > 0) next[scopeKey] = kept; // the changed scope becomes the most recent
  const keys = Object.keys(next);
  for (const key of keys.slice(0, Math.max(0, keys.length - MAX_CUSTOM_SCOPES))) delete next[key];
  return next;
}

export function hideInView(lists: CustomViewLists, scopeKey: string, path: string, scopePaths: readonly string[]): Record<string, string[]> {
  return withHidden(lists, scopeKey, [...(lists[scopeKey] ?? []), path], scopePaths);
}

export function showInView(lists: CustomViewLists, scopeKey: string, path: string, scopePaths: readonly string[]): Record<string, string[]> {
  return withHidden(lists, scopeKey, (lists[scopeKey] ?? []).filter((hidden) => hidden !== path), scopePaths);
}

export function isViewNarrowed(lists: CustomViewLists, scopeKey: string): boolean {
  return (lists[scopeKey]?.length ?? 0) > 0;
}

/** A scope's paths without the hidden ones; the active file always shows. */
export function visiblePaths(lists: CustomViewLists, scopeKey: string, paths: readonly string[], activeFile: string | null): string[] {
  const hidden = new Set(lists[scopeKey] ?? []);
  return paths.filter((path) => path === activeFile || !hidden.has(path));
}

export const MAX_REMEMBERED_VIEWS = 200;

/** Remembers the view chosen for a document, keeping the most recent entries. */
export function rememberPanelView(views: Readonly<Record<string, PanelView>>, path: string, view: PanelView): Record<string, PanelView> {
  if (path === "" || path.includes("\0")) return { ...views };
  const { [path]: _previous, ...others } = views;
  const entries = [...Object.entries(others), [path, view] as const];
  return Object.fromEntries(entries.slice(-MAX_REMEMBERED_VIEWS));
}
