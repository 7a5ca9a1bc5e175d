// The in-memory shape of appstate.json's `data` and the codec's result records.

export const WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"] as const;
export type WeekdayName = (typeof WEEKDAYS)[number];

export interface PlannerTaskRef {
  taskId: string;
  filePath: string;
}
export interface PlannerBoardColumnRef {
  id: string;
  boardId: string;
  columnId: string;
}
export type CollectionKind = "project" | "group";
export interface PlannerCollection {
  id: string;
  kind: CollectionKind;
  targetId: string;
}
export interface DayAssignment {
  day: WeekdayName;
  filePaths: string[];
  plannerTasks: PlannerTaskRef[];
  boardColumns: PlannerBoardColumnRef[];
  collections?: PlannerCollection[];
  [member: string]: unknown;
}
/** Always the seven days Monday to Sunday, in that order. */
export type WeekAssignments = DayAssignment[];

export interface RepeatingPlannerFile {
  filePath: string;
  day: WeekdayName;
  from?: string;
  until?: string;
}
export interface RepeatingPlannerCollection {
  kind: CollectionKind;
  targetId: string;
  day: WeekdayName;
  from?: string;
  until?: string;
}
export interface RolloverPlannerFile {
  filePath: string;
  lastRolledDate: string;
}

export interface SocialTarget {
  platform: string;
  accountId: string;
}

/** A Folder (the file format calls it a group). */
export interface FolderRecord {
  id: string;
  name: string;
  folderPath?: string;
  projectId?: string | null;
  filePaths: string[];
  createdAt: Date;
  color?: string;
  boardNavigationEnabled?: boolean;
  socialsDefaultTargets?: SocialTarget[];
  [member: string]: unknown;
}

export interface ProjectLinks {
  groupIds: string[];
  folderPaths: string[];
  filePaths: string[];
  [member: string]: unknown;
}

export const RIGHT_PANEL_TABS = ["notes", "tasks", "resources", "socials"] as const;
export type RightPanelTab = (typeof RIGHT_PANEL_TABS)[number];

export interface ProjectRecord {
  id: string;
  name: string;
  createdAt: string;
  folderPath?: string;
  defaultBoardId?: string;
  groupIds: string[];
  folderPaths: string[];
  filePaths: string[];
  links?: ProjectLinks;
  socialsDefaultProfileId?: string | null;
  hiddenRightPanelTabs?: RightPanelTab[];
  overviewFile?: string;
  [member: string]: unknown;
}

export type LayoutMigrationStatus = "pending" | "organized";
export interface LayoutProject extends ProjectRecord {
  folderPath: string;
  links: ProjectLinks;
}
export interface LayoutFolder extends FolderRecord {
  folderPath: string;
  projectId: string | null;
}
export interface ProjectLayout {
  version: 1;
  migrationStatus: LayoutMigrationStatus;
  projects: LayoutProject[];
  fileGroups: LayoutFolder[];
  disconnectedGroups: LayoutFolder[];
  activeProjectIds: string[];
  [member: string]: unknown;
}

export type BoardRole = "default" | "optional" | "linked-group" | "recovery";
export type BoardCard = { kind: "file"; filePath: string } | { kind: "task"; taskId: string; filePath: string };
export interface BoardColumn {
  id: string;
  name: string;
  filePaths: string[];
  taskRefs: PlannerTaskRef[];
  cardOrder: BoardCard[];
  [member: string]: unknown;
}
export interface BoardRecord {
  id: string;
  name: string;
  columns: BoardColumn[];
  createdAt: string;
  role?: BoardRole;
  groupId?: string;
  projectId?: string;
  archivedAt?: string;
  [member: string]: unknown;
}

export interface FileTreeNode {
  name: string;
  path: string;
  type: "file" | "folder";
  entryToken?: string;
  children?: FileTreeNode[];
  expanded?: boolean;
  mode?: "flat" | "tree";
  [member: string]: unknown;
}

export interface ResourceGhost {
  id: string;
  documentPath: string;
  resourceId: string;
  originalPath: string;
  kind: "file" | "app" | "folder";
  replacementPath?: string;
  title: string;
  reason: "excluded_from_transfer" | "missing_at_export";
  [member: string]: unknown;
}

export const PLANNER_MODULE_KINDS = ["tracker", "notes", "events", "inbox", "backlog"] as const;
export type PlannerModuleKind = (typeof PLANNER_MODULE_KINDS)[number];
export type EventsViewMode = "today" | "upcoming" | "week";
export interface PlannerModuleRecord {
  id: string;
  kind: PlannerModuleKind;
  hidden?: true;
  pagesEnabled?: boolean;
  eventsViewMode?: EventsViewMode;
  eventsCalendarIds?: string[];
}

export interface PinnedItem {
  id: string;
  filePath: string;
  [member: string]: unknown;
}
export interface PinnedTask extends PinnedItem {
  snoozedUntil?: string;
}

export interface SavedProjectView {
  id: string;
  name: string;
  projectIds: string[];
  combine: "and" | "or";
}

export interface TrustedApp {
  bundleId: string;
  name: string;
}

export interface BrowserQuickLink {
  id: string;
  url: string;
  title: string;
  icon?: string;
}

export interface ProjectPage {
  projectId: string;
  url: string;
  title: string;
  site?: true;
}

export interface SkoolCommunity {
  id: string;
  name: string;
  slug: string;
  [member: string]: unknown;
}

export interface TableWidthRecord {
  index: number;
  header: string;
  widths: (number | null)[];
}

export type PanelView = "file" | "folder" | "project";

export interface EditorProjectSettings {
  view: PanelView;
  showEmpty: boolean;
  grid: boolean;
  gridColumns: number;
  showOutline: boolean;
  canvasMode: boolean;
  rawMode: boolean;
  markdownColors: boolean;
  headingMarks: boolean;
}

export interface RightPanelProjectSettings {
  view: PanelView;
  tabbedMode: boolean;
  condensed: boolean;
  oneColumnMode: "off" | "all" | "selected";
  unsectionedAtBottom: boolean;
  hideCompleted: boolean;
  taskViewMode: "compact" | "full";
  taskOrder: "oldest" | "newest";
  pinnedTasksAtBottom: boolean;
  hideLinkedNotes: boolean;
  hideCanvasImages: boolean;
  resourceOrderByType: boolean;
  resourceClickAction: "open" | "select";
  noteTimestamps: "off" | "always" | "hover";
  taskTimestamps: "off" | "always" | "hover";
  resourceTimestamps: "off" | "always" | "hover";
}

export interface SidebarSectionFlags {
  enabled?: boolean;
  atTop?: boolean;
}
export type SidebarSectionName = "pinned" | "favorites" | "recent" | "next";

/**
 * The clean app state. Keys not listed here (written by a newer build) are
 * carried as they are.
 */
export interface AppStateData {
  [key: string]: unknown;
  activeFile: string | null;
  currentFolder: string | null;
  homeFolder: string | null;
  activeBoardId: string;
  calendarMode: boolean;
  firstDay: WeekdayName;
  projects: ProjectRecord[];
  fileGroups: FolderRecord[];
  activeProjectIds: string[];
  projectLayout?: ProjectLayout;
  boards: BoardRecord[];
  plannerAssignments: WeekAssignments;
  weeklyPlannerData: Record<string, WeekAssignments>;
  repeatingPlannerFiles: RepeatingPlannerFile[];
  repeatingPlannerCollections: RepeatingPlannerCollection[];
  rolloverPlannerFiles: RolloverPlannerFile[];
  hiddenPlannerDays: WeekdayName[];
  plannerModules?: PlannerModuleRecord[];
  boardHiddenFolders: Record<string, string[]>;
  fileTree: FileTreeNode[];
  pinnedNotes: PinnedItem[];
  pinnedResources: PinnedItem[];
  pinnedTasks: PinnedTask[];
  resourceGhosts: ResourceGhost[];
  savedProjectViews: SavedProjectView[];
  trustedApps: TrustedApp[];
  browserQuickLinks: BrowserQuickLink[];
  projectPages: ProjectPage[];
  skoolCommunities: SkoolCommunity[];
  tableColumnWidths: Record<string, TableWidthRecord[]>;
  editorProjectSettings: Record<string, EditorProjectSettings>;
  rightPanelProjectSettings: Record<string, RightPanelProjectSettings>;
  sidebarSections: Record<string, Partial<Record<SidebarSectionName, SidebarSectionFlags>>>;
  keybindingOverrides: Record<string, string[]>;
  calendarTimezone: string;
  rightPanelWidth: number;
  leftSidebarWidth: number;
}

export type DiagnosticSeverity = "info" | "warning" | "error";
export interface AppStateDiagnostic {
  code: string;
  severity: DiagnosticSeverity;
  message: string;
  path?: (string | number)[];
}

/** The file's outer object as this build writes it. */
export interface AppStateEnvelope {
  [member: string]: unknown;
  schemaVersion: 2;
  data: Record<string, unknown>;
}

interface DecodeCommon {
  diagnostics: AppStateDiagnostic[];
}
export type AppStateDecodeResult =
  | (DecodeCommon & { kind: "current"; sourceVersion: 2; writeBlocked: false; migrationRequired: false; backupRequired: false; envelope: AppStateEnvelope; data: AppStateData })
  | (DecodeCommon & { kind: "migrated"; sourceVersion: 0 | 1; writeBlocked: false; migrationRequired: true; backupRequired: true; envelope: AppStateEnvelope; data: AppStateData })
  | (DecodeCommon & { kind: "future"; sourceVersion: number; writeBlocked: true; migrationRequired: false; backupRequired: false; rawEnvelope: Record<string, unknown>; data: AppStateData })
  | (DecodeCommon & { kind: "malformed"; writeBlocked: true; migrationRequired: false; backupRequired: false });

export type AppStateEncodeResult =
  | { kind: "prepared"; envelope: AppStateEnvelope; text: string; writeBlocked: false; diagnostics: AppStateDiagnostic[] }
  | { kind: "error"; writeBlocked: true; diagnostics: AppStateDiagnostic[] };
