// Repairs of the records stored in app state: Folders, Projects, boards, weeks
// and the other lists. Each returns undefined for an entry that must be dropped.
import { findSocialPlatform } from "../documents/socialPlatforms";
import {
  type BoardCard, type BoardColumn, type BoardRecord, type BoardRole, type DayAssignment, type FileTreeNode, type FolderRecord,
  type PlannerCollection, type ProjectLinks, type ProjectRecord, RIGHT_PANEL_TABS, type ResourceGhost, type SocialTarget, WEEKDAYS,
  type WeekAssignments, type WeekdayName,
} from "./types";
import { isAbsolutePath, isNonEmptyString, isObject, repairList, toDate, uniqueBy, uniqueStrings, type Json } from "./values";

function optionalMember(out: Json, key: string, accept: (value: unknown) => boolean): void {
  if (Object.hasOwn(out, key) && !accept(out[key])) delete out[key];
}
const isString = (v: unknown) => typeof v === "string";
const isBoolean = (v: unknown) => typeof v === "boolean";

export function repairSocialTargets(value: unknown): SocialTarget[] {
  const targets = repairList(value, (entry): SocialTarget | undefined => {
    if (!isObject(entry) || typeof entry.platform !== "string" || !isNonEmptyString(entry.accountId)) return undefined;
    const platform = findSocialPlatform(entry.platform);
    return platform ? { platform: platform.id, accountId: entry.accountId } : undefined;
  });
  return uniqueBy(targets, (t) => `${t.platform}\0${t.accountId}`);
}

export function repairFolder(entry: unknown): FolderRecord | undefined {
  if (!isObject(entry) || !isNonEmptyString(entry.id)) return undefined;
  const out: Json = { ...entry };
  out.name = typeof entry.name === "string" ? entry.name : "Group";
  optionalMember(out, "folderPath", isString);
  optionalMember(out, "projectId", (v) => v === null || isString(v));
  out.filePaths = uniqueStrings(entry.filePaths);
  out.createdAt = toDate(entry.createdAt);
  optionalMember(out, "color", isString);
  optionalMember(out, "boardNavigationEnabled", isBoolean);
  if (Object.hasOwn(entry, "socialsDefaultTargets")) out.socialsDefaultTargets = repairSocialTargets(entry.socialsDefaultTargets);
  return out as FolderRecord;
}

/** A bare Markdown file name: no folders, not hidden, no surrounding blanks. */
export function isOverviewFileName(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value !== "" &&
    value === value.trim() &&
    value !== "." &&
    value !== ".." &&
    !/[/\\:]/.test(value) &&
    /\.(md|markdown)$/.test(value) &&
    !value.startsWith(".")
  );
}

export function repairLinks(value: Json): ProjectLinks {
  return {
    ...value,
    groupIds: uniqueStrings(value.groupIds),
    folderPaths: uniqueStrings(value.folderPaths, isAbsolutePath),
    filePaths: uniqueStrings(value.filePaths, isAbsolutePath),
  };
}

export const PROJECT_FIELDS = [
  "id", "name", "createdAt", "folderPath", "defaultBoardId", "groupIds", "folderPaths", "filePaths",
  "links", "socialsDefaultProfileId", "hiddenRightPanelTabs", "overviewFile",
] as const;

export function repairProject(entry: unknown): ProjectRecord | undefined {
  if (!isObject(entry) || typeof entry.id !== "string" || entry.id.trim() === "") return undefined;
  const out: Json = { ...entry };
  out.name = typeof entry.name === "string" ? entry.name : "Project";
  out.createdAt = typeof entry.createdAt === "string" ? entry.createdAt : "";
  optionalMember(out, "folderPath", isString);
  optionalMember(out, "defaultBoardId", isString);
  out.groupIds = uniqueStrings(entry.groupIds);
  out.folderPaths = uniqueStrings(entry.folderPaths, isAbsolutePath);
  out.filePaths = uniqueStrings(entry.filePaths, isAbsolutePath);
  if (isObject(entry.links)) out.links = repairLinks(entry.links);
  else delete out.links;
  optionalMember(out, "socialsDefaultProfileId", (v) => v === null || isString(v));
  if (Array.isArray(entry.hiddenRightPanelTabs)) {
    const hidden = RIGHT_PANEL_TABS.filter((tab) => (entry.hiddenRightPanelTabs as unknown[]).includes(tab));
    out.hiddenRightPanelTabs = hidden.length === RIGHT_PANEL_TABS.length ? [] : hidden;
  } else delete out.hiddenRightPanelTabs;
  optionalMember(out, "overviewFile", isOverviewFileName);
  return out as ProjectRecord;
}

function repairCard(entry: unknown): BoardCard | undefined {
  if (!isObject(entry) || !isNonEmptyString(entry.filePath)) return undefined;
  if (entry.kind === "file") return { kind: "file", filePath: entry.filePath };
  if (entry.kind === "task" && isNonEmptyString(entry.taskId)) return { kind: "task", taskId: entry.taskId, filePath: entry.filePath };
  return undefined;
}

function repairTaskRef(entry: unknown): { taskId: string; filePath: string } | undefined {
  return isObject(entry) && isNonEmptyString(entry.taskId) && isNonEmptyString(entry.filePath) ? { ...entry, taskId: entry.taskId, filePath: entry.filePath } : undefined;
}

function repairColumn(entry: unknown): BoardColumn | undefined {
  if (!isObject(entry) || !isNonEmptyString(entry.id)) return undefined;
  return {
    ...entry,
    id: entry.id,
    name: typeof entry.name === "string" ? entry.name : "Column",
    filePaths: uniqueStrings(entry.filePaths),
    taskRefs: repairList(entry.taskRefs, repairTaskRef),
    cardOrder: repairList(entry.cardOrder, repairCard),
  };
}

const BOARD_ROLES: readonly BoardRole[] = ["default", "optional", "linked-group", "recovery"];

export function repairBoard(entry: unknown): BoardRecord | undefined {
  if (!isObject(entry) || !isNonEmptyString(entry.id)) return undefined;
  const out: Json = { ...entry };
  out.name = typeof entry.name === "string" ? entry.name : "Board";
  out.columns = uniqueBy(repairList(entry.columns, repairColumn), (c) => c.id);
  out.createdAt = typeof entry.createdAt === "string" ? entry.createdAt : "";
  optionalMember(out, "role", (v) => BOARD_ROLES.includes(v as BoardRole));
  for (const key of ["groupId", "projectId", "archivedAt"]) optionalMember(out, key, isString);
  return out as BoardRecord;
}

export function isWeekday(value: unknown): value is WeekdayName {
  return WEEKDAYS.includes(value as WeekdayName);
}

function repairCollection(entry: unknown): PlannerCollection | undefined {
  if (!isObject(entry) || !isNonEmptyString(entry.id) || !isNonEmptyString(entry.targetId)) return undefined;
  return entry.kind === "project" || entry.kind === "group" ? { id: entry.id, kind: entry.kind, targetId: entry.targetId } : undefined;
}

export function emptyDay(day: WeekdayName): DayAssignment {
  return { day, filePaths: [], plannerTasks: [], boardColumns: [] };
}

function repairDay(entry: unknown): DayAssignment | undefined {
  if (!isObject(entry) || !isWeekday(entry.day)) return undefined;
  const out: Json = { ...entry };
  if (Array.isArray(entry.projects)) {
    // Older builds placed whole Projects in a day's `projects` list.
    const collections = Array.isArray(entry.collections) ? [...entry.collections] : [];
    const left = entry.projects.filter((p) => {
      if (!isObject(p) || typeof p.id !== "string" || typeof p.projectId !== "string") return true;
      if (!collections.some((c) => isObject(c) && c.id === p.id)) collections.push({ id: p.id, kind: "project", targetId: p.projectId });
      return false;
    });
    out.collections = collections;
    if (left.length > 0) out.projects = left;
    else delete out.projects;
  }
  out.filePaths = uniqueStrings(entry.filePaths);
  out.plannerTasks = repairList(entry.plannerTasks, (t) => {
    const ref = repairTaskRef(t);
    return ref && { taskId: ref.taskId, filePath: ref.filePath };
  });
  out.boardColumns = repairList(entry.boardColumns, (c) =>
    isObject(c) && isNonEmptyString(c.id) && isNonEmptyString(c.boardId) && isNonEmptyString(c.columnId) ? { id: c.id, boardId: c.boardId, columnId: c.columnId } : undefined,
  );
  if (Object.hasOwn(out, "collections")) out.collections = repairList(out.collections, repairCollection);
  return out as DayAssignment;
}

/** Always the seven days Monday to Sunday; a repeated day keeps its first entry. */
export function repairWeek(value: unknown): WeekAssignments {
  const days = repairList(value, repairDay);
  return WEEKDAYS.map((day) => days.find((d) => d.day === day) ?? emptyDay(day));
}

const isTreeMode = (v: unknown) => v === "flat" || v === "tree";
const validOrAbsent = (entry: Json, key: string, accept: (value: unknown) => boolean) => !Object.hasOwn(entry, key) || accept(entry[key]);

/**
 * A node needing no repair is kept as it is, and so is a list of them: a
 * clean tree of thousands of nodes is then neither copied nor compared with
 * its copy on every load and save.
 */
export function repairTreeNode(entry: unknown): FileTreeNode | undefined {
  if (!isObject(entry) || typeof entry.name !== "string" || !isNonEmptyString(entry.path)) return undefined;
  if (entry.type !== "file" && entry.type !== "folder") return undefined;
  const children = Object.hasOwn(entry, "children") ? repairTree(entry.children) : undefined;
  if (
    Object.getPrototypeOf(entry) === Object.prototype && children === entry.children &&
    validOrAbsent(entry, "entryToken", isString) && validOrAbsent(entry, "expanded", isBoolean) && validOrAbsent(entry, "mode", isTreeMode)
  ) return entry as FileTreeNode;
  const out: Json = { ...entry };
  optionalMember(out, "entryToken", isString);
  if (children !== undefined) out.children = children;
  optionalMember(out, "expanded", isBoolean);
  optionalMember(out, "mode", isTreeMode);
  return out as FileTreeNode;
}

/** The nodes of a tree repaired, dropping those that cannot be; the list itself when none changed. */
export function repairTree(value: unknown): FileTreeNode[] {
  if (!Array.isArray(value)) return [];
  let out: FileTreeNode[] | undefined = Object.getPrototypeOf(value) === Array.prototype ? undefined : [];
  for (let i = 0; i < value.length; i += 1) {
    // A hole reads as undefined, which is no node: it is dropped like one.
    const node = repairTreeNode(value[i]);
    if (out === undefined && (node === undefined || node !== value[i])) out = value.slice(0, i) as FileTreeNode[];
    if (out !== undefined && node !== undefined) out.push(node);
  }
  return out ?? (value as FileTreeNode[]);
}

export function repairGhost(entry: unknown): ResourceGhost | undefined {
  if (!isObject(entry)) return undefined;
  if (![entry.id, entry.documentPath, entry.resourceId, entry.originalPath].every(isNonEmptyString)) return undefined;
  if (entry.kind !== "file" && entry.kind !== "app" && entry.kind !== "folder") return undefined;
  const out: Json = { ...entry };
  optionalMember(out, "replacementPath", isNonEmptyString);
  out.title = typeof entry.title === "string" ? entry.title : "Missing local resource";
  out.reason = entry.reason === "missing_at_export" ? "missing_at_export" : "excluded_from_transfer";
  return out as ResourceGhost;
}
