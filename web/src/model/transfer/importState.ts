// The imported app state at its new places. Every key that holds paths is
// named here with the shape it has; a path the mapping does not cover, or
// that the archive does not declare, is dropped with the entry that holds it,
// so nothing of the other computer's library survives by accident.
import type { AppStateData } from "../appState";
import { importedGhosts, type ImportPlan } from "./importPlan";
import type { TransferManifest } from "./manifest";
import { isTransferMarkdown } from "./paths";

type Rec = Record<string, unknown>;
const isRec = (value: unknown): value is Rec => typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);

/** The rewriting helpers; each returns null for what is to be dropped. */
class ImportRewrite {
  readonly #roots: Set<string>;

  constructor(private readonly plan: ImportPlan) {
    this.#roots = new Set(plan.rootDestinations.values());
  }

  document = (value: unknown): string | null => {
    const mapped = typeof value === "string" ? this.plan.mapping.map(value) : null;
    return mapped !== null && this.plan.declaredDocuments.has(mapped) ? mapped : null;
  };

  folder = (value: unknown): string | null => {
    const mapped = typeof value === "string" ? this.plan.mapping.map(value) : null;
    return mapped !== null && (this.plan.declaredFolders.has(mapped) || this.#roots.has(mapped)) ? mapped : null;
  };

  /** A path of either kind, told apart by its Markdown extension. */
  path = (value: unknown): string | null => (typeof value === "string" && isTransferMarkdown(value) ? this.document(value) : this.folder(value));

  /** A list of paths, mapped, without the dropped ones, each once. */
  paths = (value: unknown, each: (value: unknown) => string | null = this.path): string[] =>
    Array.isArray(value) ? [...new Set(value.map(each).filter((p): p is string => p !== null))] : [];

  folders = (value: unknown): string[] => this.paths(value, this.folder);

  /** A list whose items are rewritten one by one; null items are dropped. */
  list = (value: unknown, each: (item: unknown) => unknown): unknown[] =>
    Array.isArray(value) ? value.map(each).filter((item) => item !== null) : [];

  /** A copy of `record` with its named members rewritten; absent members stay absent. */
  members = (record: unknown, handlers: Record<string, (value: unknown) => unknown>): unknown => {
    if (!isRec(record)) return record;
    const out: Rec = { ...record };
    for (const [key, handle] of Object.entries(handlers)) {
      if (!(key in out)) continue;
      const next = handle(out[key]);
      if (next === null) delete out[key];
      else out[key] = next;
    }
    return out;
  };

  /** An item that stands for one document through `field`; dropped with it. */
  withDocument = (field: string) => (item: unknown): unknown => {
    if (!isRec(item)) return null;
    const path = this.document(item[field]);
    return path === null ? null : { ...item, [field]: path };
  };

  /** The values of a record rewritten; entries whose value is dropped go. */
  values = (value: unknown, each: (item: unknown) => unknown): Rec => {
    const out: Rec = {};
    if (!isRec(value)) return out;
    for (const [key, item] of Object.entries(value)) {
      const next = each(item);
      if (next !== null) out[key] = next;
    }
    return out;
  };

  /** A record keyed by paths, re-keyed at the new places; entries whose key is dropped go. */
  keys = (value: unknown, test: (path: unknown) => string | null = this.path): Rec => {
    const out: Rec = {};
    if (!isRec(value)) return out;
    for (const [key, item] of Object.entries(value)) {
      const path = test(key);
      if (path !== null) out[path] = item;
    }
    return out;
  };

  treeNode = (node: unknown): unknown => {
    if (!isRec(node)) return null;
    const path = node.type === "folder" ? this.folder(node.path) : this.document(node.path);
    if (path === null) return null;
    const { entryToken: _token, ...rest } = node;
    return { ...rest, path, ...(Array.isArray(node.children) ? { children: this.list(node.children, this.treeNode) } : {}) };
  };

  /** A Folder; inside the layout its folder path is forced, so an undeclared one becomes "". */
  folderRecord = (force: boolean) => (folder: unknown): unknown =>
    this.members(folder, {
      folderPath: (path) => this.folder(path) ?? (force ? "" : null),
      filePaths: (paths) => this.paths(paths),
    });

  project = (force: boolean) => (project: unknown): unknown =>
    this.members(project, {
      folderPath: (path) => this.folder(path) ?? (force ? "" : null),
      folderPaths: this.folders,
      filePaths: (paths) => this.paths(paths),
      overviewFile: this.document,
      links: (links) => this.members(links, { folderPaths: this.folders, filePaths: (paths) => this.paths(paths) }),
    });

  day = (day: unknown): unknown =>
    this.members(day, { filePaths: (paths) => this.paths(paths), plannerTasks: (tasks) => this.list(tasks, this.withDocument("filePath")) });

  week = (week: unknown): unknown => this.list(week, this.day);

  column = (column: unknown): unknown =>
    this.members(column, {
      filePaths: (paths) => this.paths(paths),
      taskRefs: (refs) => this.list(refs, this.withDocument("filePath")),
      cardOrder: (cards) => this.list(cards, this.withDocument("filePath")),
    });
}

/** How each path-holding key of the app state is rewritten. */
function keyRewrites(r: ImportRewrite): Record<string, (value: unknown) => unknown> {
  const pathList = (value: unknown) => r.paths(value);
  const documentItems = (value: unknown) => r.list(value, r.withDocument("filePath"));
  return {
    fileTree: (tree) => r.list(tree, r.treeNode),
    fileGroups: (folders) => r.list(folders, r.folderRecord(false)),
    projects: (projects) => r.list(projects, r.project(false)),
    projectLayout: (layout) =>
      r.members(layout, {
        projects: (projects) => r.list(projects, r.project(true)),
        fileGroups: (folders) => r.list(folders, r.folderRecord(true)),
        disconnectedGroups: (folders) => r.list(folders, r.folderRecord(true)),
      }),
    plannerAssignments: r.week,
    weeklyPlannerData: (weeks) => r.values(weeks, r.week),
    boards: (boards) => r.list(boards, (board) => r.members(board, { columns: (columns) => r.list(columns, r.column) })),
    pinnedFiles: pathList,
    pinnedNotes: documentItems,
    pinnedTasks: documentItems,
    pinnedResources: documentItems,
    nextFiles: pathList,
    recentFiles: pathList,
    favoriteFiles: pathList,
    favoritesByScope: (scopes) => r.values(scopes, pathList),
    oneColumnFiles: pathList,
    projectFilesBelow: pathList,
    inboxOrder: pathList,
    inboxLinks: pathList,
    backlogOrder: pathList,
    autoLoadFileLinks: documentItems,
    sidebarLastFiles: (files) => r.values(files, r.document),
    collectionLastFiles: (files) => r.values(files, r.document),
    repeatingPlannerFiles: documentItems,
    rolloverPlannerFiles: documentItems,
    backupSelection: pathList,
    socialsFilePaths: pathList,
    folderColors: (colors) => r.keys(colors, r.folder),
    inboxSnoozes: (snoozes) => r.keys(snoozes),
    tableColumnWidths: (widths) => r.keys(widths),
    fileAlarms: (alarms) => r.members(alarms, { alarms: (byPath) => r.keys(byPath) }),
  };
}

/** The imported app state at its new places; anything the archive does not declare is left out. */
export function rewriteImportedState(data: AppStateData, manifest: TransferManifest, plan: ImportPlan): AppStateData {
  const r = new ImportRewrite(plan);
  const out = r.members(data, keyRewrites(r)) as AppStateData;
  out.activeFile = r.document(data.activeFile);
  out.currentFolder = r.folder(data.currentFolder);
  out.homeFolder = plan.declaredFolders.has(plan.importRoot)
    ? plan.importRoot
    : ([...plan.rootDestinations.values()].find((root) => plan.declaredFolders.has(root)) ?? null);
  out.resourceGhosts = importedGhosts(manifest, plan);
  out.backupFolder = null;
  out.lastBackupTime = null;
  out.backupSchedule = { ...((data.backupSchedule as object) ?? {}), enabled: false };
  return out;
}
