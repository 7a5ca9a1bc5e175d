export {
  addPlannerModule,
  defaultPlannerModules,
  hidePlannerModule,
  movePlannerModule,
  normalizePlannerModules,
  PLANNER_MODULE_LABELS,
  plannerModuleLabel,
  showPlannerModule,
  updatePlannerModule,
  type LegacyPlannerSettings,
  type PlannerModule,
} from "./plannerModules";
export {
  clearHabitChecks,
  moduleHabits,
  moduleNotepad,
  updateModuleHabits,
  updateModuleNotepad,
  withModuleNotes,
  type Notepad,
  type TrackerFile,
  type TrackerModule,
} from "./trackerData";
export {
  ALL_PROJECTS_FILTER,
  currentFilter,
  effectiveSectionSettings,
  filterCombineMode,
  filterKeyOf,
  NO_PROJECT_FILTER,
  NO_PROJECT_LABEL,
  projectFolderFiles,
  sectionSettingsFor,
  SIDEBAR_SECTIONS,
  sidebarSectionOrder,
  type SectionSettings,
  type SettingsByFilter,
  type SidebarFilter,
} from "./sidebarSections";
export {
  hideInView,
  isViewNarrowed,
  MAX_CUSTOM_PATHS,
  MAX_CUSTOM_SCOPES,
  MAX_REMEMBERED_VIEWS,
  PANEL_VIEW_LABELS,
  projectDocumentsInView,
  rememberPanelView,
  resolvePanelView,
  showInView,
  unavailableText,
  visiblePaths,
  type CustomViewLists,
  type PanelViewInput,
  type ResolvedPanelView,
  type UnavailableReason,
} from "./panelViews";
export { PanelViewSwitcher, type PanelViewCustom, type PanelViewSwitcherProps } from "./PanelViewSwitcher";
export type {
  DragOverDay, DropPromptView, NotepadEditorHandle, NotepadEditorProps, PlannerHandlers, PlannerTray, SnoozedInboxFile, ThreeDayColumn, PlannerSettingKey, PlannerSettingValues, PlannerViewProps, PlannerWeekInput, ResolvedBoardColumn,
  ResolvedCollection, ResolvedPlannerTask, TrackerActions,
} from "./plannerTypes";
export { indexVisiblePlannerEntries, plannerRawInsertIndex, plannerWeekStartIso, shownDays, weekdaysFrom } from "./plannerDays";
export { plannerDayItems, pressPlannerItem } from "./plannerSelection";
