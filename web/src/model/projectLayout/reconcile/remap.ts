// Path remaps: when a layout change moves folders, every saved path that lay
// at or beneath a moved folder follows it. The longest matching source wins,
// so a moved child inside a moved parent lands where its own remap says.
import { pathMover, uniquePaths } from "../../../platform/paths";

export interface PathRemap {
  fromPath: string;
  toPath: string;
}

export const EMPTY_REMAP = "Project-layout path remaps require non-empty source and destination paths.";
export const CONFLICTING_REMAP = "Project-layout path has conflicting destinations: ";

/** Checked remaps, longest source first; a remap onto itself is dropped. */
export function normalizeRemaps(remaps: readonly PathRemap[]): PathRemap[] {
  const bySource = new Map<string, string>();
  for (const { fromPath, toPath } of remaps) {
    if (fromPath === "" || toPath === "") throw new Error(EMPTY_REMAP);
    if (fromPath === toPath) continue;
    const known = bySource.get(fromPath);
    if (known !== undefined && known !== toPath) throw new Error(CONFLICTING_REMAP + fromPath);
    bySource.set(fromPath, toPath);
  }
  return [...bySource].map(([fromPath, toPath]) => ({ fromPath, toPath })).sort((a, b) => b.fromPath.length - a.fromPath.length);
}

/** One path after the longest remap that covers it. `remaps` must be normalized. */
export function remapOne(path: string, remaps: readonly PathRemap[]): string {
  return pathMover(remaps)(path);
}

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);

/** Each remap pass over a record: a path, a list of paths, a record's named path members. */
class Remapper {
  // A saved tree holds every note of a large library, against a remap per moved Folder.
  readonly #move: (path: string) => string;

  constructor(remaps: readonly PathRemap[]) {
    this.#move = pathMover(remaps);
  }

  path = (value: unknown): unknown => (typeof value === "string" && value !== "" ? this.#move(value) : value);

  paths = (value: unknown, unique = false): unknown => {
    if (!Array.isArray(value)) return value;
    const mapped = value.map(this.path);
    return unique ? uniquePaths(mapped.filter((v): v is string => typeof v === "string")) : mapped;
  };

  /** A copy of `record` whose named members are remapped by their handlers. */
  members = (record: unknown, handlers: Record<string, (value: unknown) => unknown>): unknown => {
    if (!isRec(record)) return record;
    const out: Rec = { ...record };
    for (const [key, handle] of Object.entries(handlers)) if (key in out) out[key] = handle(out[key]);
    return out;
  };

  list = (value: unknown, each: (item: unknown) => unknown): unknown => (Array.isArray(value) ? value.map(each) : value);

  keys = (value: unknown, each?: (item: unknown) => unknown): unknown => {
    if (!isRec(value)) return value;
    const out: Rec = {};
    for (const [key, item] of Object.entries(value)) out[this.path(key) as string] = each ? each(item) : item;
    return out;
  };

  values = (value: unknown): unknown => {
    if (!isRec(value)) return value;
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, this.path(item)]));
  };

  /** Written out rather than through `members`: a saved tree holds a node per note. */
  treeNode = (node: unknown): unknown => {
    if (!isRec(node)) return node;
    const out: Rec = { ...node };
    if ("path" in out) out.path = this.path(out.path);
    if ("children" in out) out.children = this.list(out.children, this.treeNode);
    return out;
  };

  folder = (folder: unknown): unknown => this.members(folder, { folderPath: this.path, filePaths: this.paths });

  project = (project: unknown): unknown =>
    this.members(project, {
      folderPath: this.path,
      folderPaths: this.paths,
      filePaths: this.paths,
      overviewFile: this.path,
      links: (links) => this.members(links, { folderPaths: this.paths, filePaths: this.paths }),
    });

  filePathItem = (item: unknown): unknown => this.members(item, { filePath: this.path });

  day = (day: unknown): unknown => this.members(day, { filePaths: this.paths, plannerTasks: (tasks) => this.list(tasks, this.filePathItem) });

  column = (column: unknown): unknown =>
    this.members(column, { filePaths: this.paths, taskRefs: (refs) => this.list(refs, this.filePathItem), cardOrder: (cards) => this.list(cards, this.filePathItem) });

  board = (board: unknown): unknown => this.members(board, { columns: (columns) => this.list(columns, this.column) });
}

/**
 * The app-state record with every path-valued member remapped: the lists
 * that name a document at most once are de-duplicated afterwards.
 */
export function remapAppState<T extends Rec>(record: T, remaps: readonly PathRemap[]): T {
  const normalized = normalizeRemaps(remaps);
  if (normalized.length === 0) return record;
  const r = new Remapper(normalized);
  const unique = (value: unknown) => r.paths(value, true);
  const handlers: Record<string, (value: unknown) => unknown> = {
    activeFile: r.path,
    currentFolder: r.path,
    fileTree: (tree) => r.list(tree, r.treeNode),
    fileGroups: (folders) => r.list(folders, r.folder),
    projects: (projects) => r.list(projects, r.project),
    projectLayout: (layout) =>
      r.members(layout, {
        projects: (projects) => r.list(projects, r.project),
        fileGroups: (folders) => r.list(folders, r.folder),
        disconnectedGroups: (folders) => r.list(folders, r.folder),
      }),
    plannerAssignments: (week) => r.list(week, r.day),
    weeklyPlannerData: (weeks) => r.keys(weeks, (week) => r.list(week, r.day)),
    boards: (boards) => r.list(boards, r.board),
    folderColors: (colors) => r.keys(colors),
    backupSelection: r.paths,
    pinnedFiles: r.paths,
    nextFiles: r.paths,
    pinnedNotes: (items) => r.list(items, r.filePathItem),
    pinnedTasks: (items) => r.list(items, r.filePathItem),
    pinnedResources: (items) => r.list(items, r.filePathItem),
    resourceGhosts: (ghosts) => r.list(ghosts, (ghost) => r.members(ghost, { documentPath: r.path, originalPath: r.path, replacementPath: r.path })),
    repeatingPlannerFiles: (items) => r.list(items, r.filePathItem),
    rolloverPlannerFiles: (items) => r.list(items, r.filePathItem),
    socialsFilePaths: r.paths,
    inboxOrder: unique,
    inboxLinks: unique,
    backlogOrder: unique,
    projectFilesBelow: unique,
    inboxSnoozes: (snoozes) => r.keys(snoozes),
    fileAlarms: (alarms) => r.members(alarms, { alarms: (byPath) => r.keys(byPath) }),
    autoLoadFileLinks: (links) => r.list(links, r.filePathItem),
    collectionLastFiles: r.values,
    sidebarLastFiles: r.values,
    recentFiles: unique,
    favoriteFiles: unique,
    favoritesByScope: (scopes) => (isRec(scopes) ? Object.fromEntries(Object.entries(scopes).map(([key, list]) => [key, unique(list)])) : scopes),
    oneColumnFiles: unique,
    tableColumnWidths: (widths) => r.keys(widths),
  };
  return r.members(record, handlers) as T;
}
