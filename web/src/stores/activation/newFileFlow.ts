// The new-file command: which surface shows the name prompt and in which
// folder, and where the created document is placed (file tree, Folder, Next,
// a planner day).
import type { FileTreeNode } from "../../model/appState";
import { ensureStoredWeek, readScope, writeScope, type PlannerScope, type PlannerState } from "../../model/planner";

export const NO_LIBRARY_FOLDER = "Choose the Velmar folder before creating a file.";
export const NO_FOLDER_FOR_FILE = "Create a folder before adding a file.";

/** Where the inline name field shows: the file manager, the Today panel or a sidebar section. */
export type NewFileSurface = "files" | "today" | "groups" | "next" | "recent";

export interface FolderTarget {
  groupId: string;
  /** The Folder's directory. */
  folder: string;
  index: number;
}

export interface NewFileRequest {
  surface: NewFileSurface;
  folder: string;
  fromShortcut: boolean;
  /** The file-tree node the new document goes after. */
  afterNode?: string;
  group?: { id: string; index: number };
  /** The day the document is planned on, in that scope. */
  plannerDay?: { day: string; scope: PlannerScope };
  addToNext?: boolean;
}

/** What decides whether a surface is on screen. */
export interface SurfaceView {
  leftSidebarShown: boolean;
  focusMode: boolean;
  todayOpen: boolean;
}

/** Every surface lives in the left sidebar; the Today panel's also needs the panel open. */
export function newFileSurfaceShown(surface: NewFileSurface, view: SurfaceView): boolean {
  if (!view.leftSidebarShown || view.focusMode) return false;
  return surface !== "today" || view.todayOpen;
}

export interface NewFileContext {
  leftSidebarShown: boolean;
  focusMode: boolean;
  fileManagerOpen: boolean;
  todayOpen: boolean;
  libraryFolder: string | null;
  /** The folder of the current top-level Project file, or of the one selected Project when no Folders show. */
  projectFolder(): string | null;
  /** Right after the current document in the visible Folder holding it, else the end of the first visible Folder. */
  folderTarget(): FolderTarget | null;
  /** Makes sure the Folder's directory exists; answers it. */
  ensureFolderDirectory(target: FolderTarget): Promise<string>;
  /** Today's weekday and the planner scope it lies in. */
  today(): { day: string; scope: PlannerScope };
}

/** The prompt the new-file command opens, or the reason it cannot. */
export async function chooseNewFileTarget(context: NewFileContext, fromShortcut = true): Promise<NewFileRequest | { error: string }> {
  if (context.leftSidebarShown && !context.focusMode && !context.fileManagerOpen) {
    const projectFolder = context.todayOpen ? null : context.projectFolder();
    if (projectFolder !== null) return { surface: "groups", folder: projectFolder, fromShortcut };
    const target = context.folderTarget();
    if (target !== null) {
      const folder = await context.ensureFolderDirectory(target);
      return { surface: "groups", folder, fromShortcut, group: { id: target.groupId, index: target.index } };
    }
  }
  if (context.libraryFolder === null) return { error: NO_LIBRARY_FOLDER };
  if (context.todayOpen) return { surface: "today", folder: context.libraryFolder, fromShortcut, plannerDay: context.today() };
  return { surface: "files", folder: context.libraryFolder, fromShortcut };
}

/**
 * A sidebar tab's "New File": always in the tab's Project folder or a Folder
 * of it, never the tree; with neither, the user is asked to make a Folder
 * first (`newFolder`: the new-folder dialog opens with the message).
 */
export async function chooseAddMenuFileTarget(
  context: Pick<NewFileContext, "libraryFolder" | "projectFolder" | "folderTarget" | "ensureFolderDirectory">,
): Promise<NewFileRequest | { error: string; newFolder?: true }> {
  if (context.libraryFolder === null) return { error: NO_LIBRARY_FOLDER };
  const projectFolder = context.projectFolder();
  if (projectFolder !== null) return { surface: "groups", folder: projectFolder, fromShortcut: false };
  const target = context.folderTarget();
  if (target === null) return { error: NO_FOLDER_FOR_FILE, newFolder: true };
  const folder = await context.ensureFolderDirectory(target);
  return { surface: "groups", folder, fromShortcut: false, group: { id: target.groupId, index: target.index } };
}

export interface PlacementData {
  fileTree?: unknown;
  fileGroups?: unknown;
  nextFiles?: unknown;
  plannerAssignments?: unknown;
  weeklyPlannerData?: unknown;
}

const nameOf = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf("/"))) || "/";

/** Adds the node under its folder: after `afterPath` when that sibling is there, else at the end. */
function insertIntoTree(nodes: FileTreeNode[], folder: string, node: FileTreeNode, afterPath: string | undefined, atRoot: boolean): FileTreeNode[] | null {
  const place = (siblings: FileTreeNode[]) => {
    if (siblings.some((sibling) => sibling.path === node.path)) return siblings;
    const after = afterPath === undefined ? -1 : siblings.findIndex((sibling) => sibling.path === afterPath);
    const at = after < 0 ? siblings.length : after + 1;
    return [...siblings.slice(0, at), node, ...siblings.slice(at)];
  };
  if (atRoot) return place(nodes);
  for (const [index, child] of nodes.entries()) {
    if (child.type !== "folder") continue;
    const children = child.path === folder ? place(child.children ?? []) : child.children ? insertIntoTree(child.children, folder, node, afterPath, false) : null;
    if (children) return nodes.map((other, position) => (position === index ? { ...child, children } : other));
  }
  return null;
}

/**
 * The saved lists after placing a created document: in the file tree under its
 * folder (the tree's root is the library folder), in the Folder at the asked
 * index, at the end of Next when asked, at the end of the planner day asked
 * (a dated week is stored first). Only changed keys are returned.
 */
export function placeNewDocument(data: PlacementData, request: NewFileRequest, path: string, libraryFolder: string | null): PlacementData {
  const patch: PlacementData = {};
  if (Array.isArray(data.fileTree)) {
    const folder = parentOf(path);
    const node: FileTreeNode = { name: nameOf(path), path, type: "file" };
    const tree = insertIntoTree(data.fileTree as FileTreeNode[], folder, node, request.afterNode, folder === libraryFolder);
    if (tree && tree !== data.fileTree) patch.fileTree = tree;
  }
  if (request.group && Array.isArray(data.fileGroups)) {
    const { id, index } = request.group;
    patch.fileGroups = (data.fileGroups as { id: string; filePaths: string[] }[]).map((group) => {
      if (group.id !== id || group.filePaths.includes(path)) return group;
      const at = Math.max(0, Math.min(index, group.filePaths.length));
      return { ...group, filePaths: [...group.filePaths.slice(0, at), path, ...group.filePaths.slice(at)] };
    });
  }
  if (request.addToNext) {
    const next = Array.isArray(data.nextFiles) ? (data.nextFiles as string[]) : [];
    if (!next.includes(path)) patch.nextFiles = [...next, path];
  }
  if (request.plannerDay && Array.isArray(data.plannerAssignments)) Object.assign(patch, plannedOn(data as unknown as PlannerState, request.plannerDay, path));
  return patch;
}

/** The planner lists with the document at the end of that day, unless it is planned there already. */
function plannedOn(state: PlannerState, { day, scope }: { day: string; scope: PlannerScope }, path: string): PlacementData {
  const stored = ensureStoredWeek(state, scope);
  const week = readScope(stored, scope);
  const entry = week.find((candidate) => candidate.day === day);
  if (!entry || entry.filePaths.includes(path)) return {};
  const next = writeScope(stored, scope, week.map((candidate) => (candidate === entry ? { ...entry, filePaths: [...entry.filePaths, path] } : candidate)));
  return {
    ...(next.plannerAssignments !== state.plannerAssignments ? { plannerAssignments: next.plannerAssignments } : {}),
    ...(next.weeklyPlannerData !== state.weeklyPlannerData ? { weeklyPlannerData: next.weeklyPlannerData } : {}),
  };
}
