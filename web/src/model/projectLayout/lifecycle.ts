// Creating a Project or a Folder in the app-state record before the native
// command commits its folder: the runtime lists must agree with the saved
// layout, and the new entry must not collide with anything already managed.
import { normalizeBoards, resolveActiveSelection } from "../appState/boards";
import type { BoardRecord, FolderRecord, ProjectRecord } from "../appState/types";
import { isSameOrUnder, parentPath } from "../../platform/paths";
import { linksOf } from "./records";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);

export type LifecycleErrorCode = "invalid_input" | "identity_conflict" | "path_conflict" | "missing_layout" | "invalid_source_state";

export class ProjectLayoutLifecycleError extends Error {
  constructor(readonly code: LifecycleErrorCode, message: string) {
    super(message);
    this.name = "ProjectLayoutLifecycleError";
  }
}

const fail = (code: LifecycleErrorCode, message: string): never => {
  throw new ProjectLayoutLifecycleError(code, message);
};
const stale = (message: string): never => fail("invalid_source_state", message);

export interface CheckedLayout {
  layout: Rec;
  projects: ProjectRecord[];
  folders: FolderRecord[];
  disconnected: FolderRecord[];
}

const list = (value: unknown): Rec[] => (Array.isArray(value) ? value.filter(isRec) : []);
const ids = (entries: readonly Rec[]): string[] => entries.map((entry) => String(entry.id));
const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);
const sameList = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((v, i) => v === b[i]);
const hasDuplicates = (values: readonly string[]) => new Set(values).size !== values.length;

function flatEqualsLinks(project: Rec): boolean {
  const links = linksOf(project as ProjectRecord);
  return sameList(strings(project.groupIds), links.groupIds) && sameList(strings(project.folderPaths), links.folderPaths) && sameList(strings(project.filePaths), links.filePaths);
}

function sameProject(runtime: Rec, saved: Rec): boolean {
  const a = linksOf(runtime as ProjectRecord);
  const b = linksOf(saved as ProjectRecord);
  return (
    runtime.name === saved.name &&
    runtime.createdAt === saved.createdAt &&
    (runtime.folderPath ?? "") === (saved.folderPath ?? "") &&
    runtime.defaultBoardId === saved.defaultBoardId &&
    sameList(a.groupIds, b.groupIds) && sameList(a.folderPaths, b.folderPaths) && sameList(a.filePaths, b.filePaths) &&
    flatEqualsLinks(runtime) && flatEqualsLinks(saved)
  );
}

function sameFolder(runtime: Rec, saved: Rec): boolean {
  return (
    runtime.name === saved.name &&
    (runtime.folderPath ?? "") === (saved.folderPath ?? "") &&
    (runtime.projectId ?? null) === (saved.projectId ?? null) &&
    sameList(strings(runtime.filePaths), strings(saved.filePaths))
  );
}

/** The runtime Projects and Folders checked against the saved layout, which wins where they are merged. */
export function checkRuntimeLayout(record: Rec): CheckedLayout {
  const layout = isRec(record.projectLayout) ? record.projectLayout : fail("missing_layout", "The saved Project layout is missing.");
  const runtimeProjects = list(record.projects);
  const runtimeFolders = list(record.fileGroups);
  const savedProjects = list(layout.projects);
  const savedFolders = list(layout.fileGroups);
  const disconnected = list(layout.disconnectedGroups);
  const active = strings(record.activeProjectIds);
  if (
    !sameList(ids(runtimeProjects), ids(savedProjects)) ||
    !sameList(ids(runtimeFolders), ids(savedFolders)) ||
    !sameList(active, strings(layout.activeProjectIds))
  ) {
    stale("The runtime Project layout mirrors are not synchronized.");
  }
  const projectIds = ids(savedProjects);
  if (hasDuplicates(projectIds)) stale("The Project layout contains duplicate identities.");
  if (hasDuplicates(active) || active.some((id) => !projectIds.includes(id))) stale("The active Project selection is invalid.");
  if (hasDuplicates([...ids(savedFolders), ...ids(disconnected)])) stale("The Project layout contains duplicate Folder identities.");
  if (savedFolders.some((f) => typeof f.projectId === "string" && !projectIds.includes(f.projectId))) stale("A Folder belongs to an unknown Project.");
  if (disconnected.some((f) => f.projectId !== undefined && f.projectId !== null)) stale("A disconnected Folder has a physical Project owner.");
  if (hasDuplicates(ids(list(record.boards)))) stale("The Board list contains duplicate identities.");
  savedProjects.forEach((saved, i) => {
    if (!sameProject(runtimeProjects[i]!, saved)) stale(`Project ${String(saved.id)} differs between the runtime and authoritative layout.`);
  });
  savedFolders.forEach((saved, i) => {
    if (!sameFolder(runtimeFolders[i]!, saved)) stale(`Folder ${String(saved.id)} differs between the runtime and authoritative layout.`);
  });
  const projects = savedProjects.map((saved, i) => {
    const links = linksOf(saved as ProjectRecord);
    return { ...runtimeProjects[i], ...saved, links, groupIds: [...links.groupIds], folderPaths: [...links.folderPaths], filePaths: [...links.filePaths] } as ProjectRecord;
  });
  const folders = savedFolders.map((saved, i) => ({ ...runtimeFolders[i], ...saved }) as FolderRecord);
  return { layout, projects, folders, disconnected: disconnected as FolderRecord[] };
}

function requireId(value: unknown, label: string): string {
  if (typeof value !== "string" || value === "" || value !== value.trim()) fail("invalid_input", `${label} must be a non-empty, unpadded string.`);
  return value as string;
}

function requireText(value: unknown, label: string): string {
  const text = typeof value === "string" ? value.trim() : "";
  if (text === "") fail("invalid_input", `${label} must not be empty.`);
  return text;
}

const isAbsolute = (path: string) => path.startsWith("/") || path.startsWith("\\") || /^[A-Za-z]:[\\/]/.test(path);

function requireAbsolute(value: unknown, label: string): string {
  if (typeof value !== "string" || !isAbsolute(value)) fail("invalid_input", `${label} must be an absolute path.`);
  return value as string;
}

const overlaps = (a: string, b: string) => a !== "" && b !== "" && (isSameOrUnder(a, b) || isSameOrUnder(b, a));
const wasEmpty = (checked: CheckedLayout) => checked.projects.length === 0 && checked.folders.length === 0 && checked.disconnected.length === 0;
const statusAfter = (checked: CheckedLayout) => (wasEmpty(checked) ? "organized" : checked.layout.migrationStatus);

export interface NewProjectInput {
  projectId: string;
  name: string;
  createdAt: string;
  folderPath: string;
}

/** The record with the new Project added and made the only active one, with its default board. */
export function createProjectInLayout(record: Rec, input: NewProjectInput): Rec {
  const checked = checkRuntimeLayout(record);
  const id = requireId(input.projectId, "Project id");
  const name = requireText(input.name, "Project name");
  const createdAt = requireText(input.createdAt, "Project creation time");
  const folderPath = requireAbsolute(input.folderPath, "Project folder");
  if (parentPath(folderPath) !== record.homeFolder) fail("invalid_input", "A Project folder must be a direct child of the Velmar root.");
  if (checked.projects.some((p) => p.id === id)) fail("identity_conflict", `Project ${id} already exists.`);
  const boards = list(record.boards) as BoardRecord[];
  if (boards.some((b) => b.projectId === id)) fail("identity_conflict", `Project ${id} already has saved Board provenance.`);
  const managed = [...checked.projects, ...checked.folders, ...checked.disconnected].map((entry) => entry.folderPath ?? "");
  if (managed.some((path) => overlaps(path, folderPath))) fail("path_conflict", "The Project folder overlaps an existing managed folder.");
  const project: ProjectRecord = { id, name, createdAt, folderPath, groupIds: [], folderPaths: [], filePaths: [], links: { groupIds: [], folderPaths: [], filePaths: [] } };
  const normalized = normalizeBoards([...checked.projects, project], checked.folders, boards);
  const created = normalized.projects.at(-1)!;
  if (!created.defaultBoardId) fail("invalid_source_state", "The new Project has no default Board.");
  return {
    ...record,
    projects: normalized.projects,
    boards: normalized.boards,
    activeProjectIds: [id],
    activeBoardId: created.defaultBoardId,
    projectLayout: { ...checked.layout, migrationStatus: statusAfter(checked) },
  };
}

export interface NewFolderInput {
  groupId: string;
  name: string;
  createdAt: Date;
  folderPath: string;
  projectId: string | null;
  linkedProjectIds?: readonly string[];
  color?: string;
  boardNavigationEnabled?: boolean;
  socialsDefaultTargets?: unknown[];
}

/** The record with the new Folder added (expanded), linked from the Projects it names. */
export function createFolderInLayout(record: Rec, input: NewFolderInput): Rec {
  const checked = checkRuntimeLayout(record);
  const id = requireId(input.groupId, "Folder id");
  const name = requireText(input.name, "Folder name");
  if (!(input.createdAt instanceof Date) || Number.isNaN(input.createdAt.getTime())) fail("invalid_input", "Folder creation time must be a valid Date.");
  const folderPath = requireAbsolute(input.folderPath, "Folder path");
  const linkedAnywhere = checked.projects.some((p) => linksOf(p).groupIds.includes(id));
  if ([...checked.folders, ...checked.disconnected].some((f) => f.id === id) || linkedAnywhere) fail("identity_conflict", `Folder ${id} already exists or is linked.`);
  const owner = input.projectId === null ? null : (checked.projects.find((p) => p.id === input.projectId) ?? fail("invalid_input", "The Folder belongs to an unknown Project."));
  const parent = owner ? (owner.folderPath ?? "") : record.homeFolder;
  if (parentPath(folderPath) !== parent) fail("invalid_input", "A Folder must be a direct child of its physical Project or the Velmar root.");
  if (checked.projects.some((p) => p.id !== owner?.id && overlaps(p.folderPath ?? "", folderPath))) fail("path_conflict", "The Folder overlaps another Project.");
  if ([...checked.folders, ...checked.disconnected].some((f) => overlaps(f.folderPath ?? "", folderPath))) fail("path_conflict", "The Folder overlaps an existing managed Folder.");
  const linked = [...new Set(input.linkedProjectIds ?? [])].filter((pid) => pid !== owner?.id);
  if (linked.some((pid) => !checked.projects.some((p) => p.id === pid))) fail("invalid_input", "A Folder shortcut names an unknown Project.");
  const projects = checked.projects.map((p) => {
    if (!linked.includes(p.id)) return p;
    const links = linksOf(p);
    const groupIds = [...links.groupIds, id];
    return { ...p, groupIds, links: { ...links, groupIds } };
  });
  const folder: FolderRecord = {
    id, name, createdAt: input.createdAt, folderPath, projectId: owner?.id ?? null, filePaths: [],
    ...(input.color !== undefined ? { color: input.color } : {}),
    ...(input.boardNavigationEnabled !== undefined ? { boardNavigationEnabled: input.boardNavigationEnabled } : {}),
    ...(input.socialsDefaultTargets !== undefined ? { socialsDefaultTargets: input.socialsDefaultTargets as FolderRecord["socialsDefaultTargets"] } : {}),
  };
  const folders = [...checked.folders, folder];
  const normalized = normalizeBoards(projects, folders, list(record.boards) as BoardRecord[]);
  const selection = resolveActiveSelection(normalized.projects, normalized.boards, strings(record.activeProjectIds), typeof record.activeBoardId === "string" ? record.activeBoardId : undefined);
  return {
    ...record,
    projects: normalized.projects,
    fileGroups: folders,
    boards: normalized.boards,
    activeBoardId: selection.activeBoardId,
    activeProjectIds: selection.activeProjectIds,
    expandedGroups: [...new Set([...strings(record.expandedGroups), id])],
    projectLayout: { ...checked.layout, migrationStatus: statusAfter(checked) },
  };
}
