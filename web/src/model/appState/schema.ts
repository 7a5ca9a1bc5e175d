// The simple keys of the app state, grouped by kind, with their defaults.

export const TRUE_FLAGS = [
  "plannerShowAllProjects", "boardCheckboxOnly", "showColors", "showIcons", "groupsShowDoneCheckboxes", "groupsCountVisibleOnly",
  "groupColorsEnabled", "showLeftSidebar", "showRightPanel", "startOnToday", "sidebarShowOverview", "quickSearchConnectedOnly",
  "recentHideFavorites", "recentHidePinned", "recentHideNext", "recentHideInbox", "nextHideFavorites", "groupsHideFavorites",
  "hideCanvasImages", "collectionsAtBottom", "dimPastEvents", "plannerHourAutoFit", "markdownSyntaxColors", "editorViewPerTab",
  "socialsCalendarVisible", "skoolEnabled", "showBrowserButton", "showBrowserIcon", "showProjectsButton", "showPlannerButton",
  "showEditorButton", "showBoardButton", "showChatButton", "showCreatorButton",
] as const;

export const FALSE_FLAGS = [
  "hideDoneBoardTodos", "groupsHideDone", "groupsShowCounts", "groupsHideBoardFiles", "folderColorChevrons", "rightPanelTabbed",
  "rightPanelCondensed", "browserSplit", "backupResourceFiles", "backupSelectionDocumentsOnly", "pinnedFilesAtTop",
  "sidebarRememberFile", "sidebarRecentProjects", "boardAllSidebarProjects", "openPlannerProjectsOnLaunch", "sidebarSectionIcons",
  "sidebarSectionDividers", "recentFavoritesAtTop", "nextFavoritesAtTop", "groupsFavoritesAtTop", "groupsHideInbox", "showTracker",
  "hideCompleted", "hideLinkedNotes", "resourceOrderByType", "unsectionedAtBottom", "pinnedTasksAtBottom", "noteMulticolorEnabled",
  "taskMulticolorEnabled", "notepadPagesEnabled", "calendarMode", "showDayNumbers", "calendarEnabled", "showHourView", "twoWeekView",
  "plannerThreeDayView", "plannerEditorCanvas", "filesAtBottom", "plannerAtBottom", "showOutline", "rawMarkdownMode",
  "showHeadingMarks", "canvasMode", "focusMode", "synonymsEnabled", "editorViewShowEmpty", "editorViewGrid", "socialsEnabled",
  "socialsXPremium", "showPlannerIcon", "showEditorIcon", "showBoardIcon", "showChatIcon", "showChatCorner", "showCreatorIcon",
  "showEditorCorner", "showPlannerCorner", "showBoardCorner", "showBrowserCorner", "showCreatorCorner", "quickLinksAlwaysShown",
  "browserControlsAtTop",
] as const;

export const NULLABLE_STRINGS = [
  "activeFile", "currentFolder", "homeFolder", "backupFolder", "lastBackupTime", "sidebarTabKey", "socialsProfileId",
  "skoolCommunityId", "skoolYouTubeChannel",
] as const;

export const STRING_LISTS = [
  "activeProjectIds", "expandedGroups", "backupSelection", "pinnedFiles", "sidebarSectionOrder", "selectedCalendarIds",
  "eventsSelectedCalendarIds", "socialsDefaultTargets",
] as const;

export const PATH_LISTS = [
  "oneColumnFiles", "projectFilesBelow", "recentFiles", "favoriteFiles", "nextFiles", "inboxOrder", "inboxLinks", "backlogOrder",
  "socialsFilePaths",
] as const;

// Empty player and browser mean the system's default handler on Linux.
export const STRING_DEFAULTS = {
  activeBoardId: "board-default",
  accentColor: "#007acc",
  groupsTabLabel: "Groups",
  lastTrackerResetDate: "",
  socialsDefaultTime: "09:00",
  externalBrowser: "",
  audioPlayer: "",
} as const;

const TIMESTAMPS = ["off", "always", "hover"] as const;
const AREAS = ["editor", "planner", "board", "browser", "creator", "chat"] as const;
const PALETTES = ["spectrum", "cool", "warm", "ocean", "forest", "sunset", "berry", "lavender", "citrus", "candy"] as const;
const VIEWS = ["file", "folder", "project"] as const;

/** Allowed values; the first is the default. */
export const CHOICES = {
  rightPanelTab: ["notes", "tasks", "resources", "socials"],
  appMode: AREAS,
  defaultView: AREAS,
  rightPanelOneColumn: ["off", "all", "selected"],
  resourceDropDefault: ["ask", "connect", "copy", "move"],
  themeMode: ["dark", "light", "system"],
  browserColorMode: ["app", "dark", "light", "system"],
  themeId: ["classic", "editorial", "minimal"],
  projectCombineMode: ["or", "and"],
  layoutFolderSeparator: ["--", "—"],
  noteTimestamps: TIMESTAMPS,
  taskTimestamps: TIMESTAMPS,
  resourceTimestamps: ["always", "off", "hover"],
  resourceClickAction: ["open", "select"],
  taskViewMode: ["compact", "full"],
  taskOrder: ["oldest", "newest"],
  notepadPosition: ["right", "left"],
  plannerDropDefault: ["ask", "repeat", "once"],
  eventCreateMode: ["inline", "quick", "full"],
  eventsViewMode: ["today", "upcoming", "week"],
  escapeMode: ["cycle", "toggle-default"],
  viewAnimation: ["none", "slide-down", "fade"],
  projectLabelMode: ["names", "count", "icon"],
  websiteResourceTarget: ["browser", "system"],
  noteDefaultColor: ["neutral", "red", "orange", "yellow", "green", "teal", "blue", "purple"],
  notePalette: PALETTES,
  taskPalette: PALETTES,
  firstDay: ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"],
  editorView: VIEWS,
  rightPanelView: VIEWS,
} as const satisfies Record<string, readonly string[]>;

export const NUMBER_CHOICES = {
  creatorCanvasImageMiB: [50, 10, 25, 100, 200, 300, 500],
  creatorCanvasImageCount: [24, 6, 12, 48, 96, 192, 384],
} as const;

/** [default, min, max, integer] */
export const NUMBERS = {
  leftSidebarWidth: [250, 200, 500, false],
  rightPanelWidth: [400, 280, Infinity, false],
  browserSplitRatio: [0.5, 0.2, 0.8, false],
  sidebarTabLimit: [0, 0, 50, true],
  lockedFilesAutoLockMinutes: [5, 0, 1440, true],
  noteColorIntensity: [55, 0, 100, true],
  taskColorIntensity: [55, 0, 100, true],
  plannerHourStart: [7, 0, 23, true],
  plannerHourEnd: [22, 1, 24, true],
  editorViewGridColumns: [0, 0, 6, true],
  socialsSyncMinutes: [5, 1, 120, true],
} as const satisfies Record<string, readonly [number, number, number, boolean]>;

export const ORDERED_SETS = {
  areaOrder: AREAS,
  rightTabOrder: ["notes", "tasks", "resources", "socials"],
  leftTabOrder: ["next", "groups", "recent"],
} as const;

export type AppStateFlag = (typeof TRUE_FLAGS)[number] | (typeof FALSE_FLAGS)[number];
export type AppStateChoices = { -readonly [K in keyof typeof CHOICES]: (typeof CHOICES)[K][number] };
