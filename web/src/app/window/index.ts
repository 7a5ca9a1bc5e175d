// The window's layout: toolbar, sidebar, editor area with its panes and right panel.
export { WindowLayout, type LayoutZone, type WindowLayoutProps } from "./WindowLayout";
export { Toolbar, type BoardButtonActions, type ToolbarProps, type ToolbarSettings } from "./Toolbar";
export { TabProjectsPicker } from "./TabProjectsPicker";
export { StatsButton, PICKER_CLOSE_DELAY_MS, type ProjectsPickerHost, type ProjectsSelection, type StatsButtonProps } from "./StatsButton";
export { EditorArea, type EditorAreaProps, type PaneRenderers } from "./EditorArea";
export { EditorPaneContent, EDITOR_PLACEHOLDER, type EditorPaneContentProps } from "./EditorPaneContent";
export { CanvasPaneGate, canvasOwnerAllowed, type CanvasOwner } from "./CanvasPaneGate";
export { LeftSidebar, type LeftSidebarProps } from "./LeftSidebar";
export { RightPanelFrame, type RightPanelFrameProps } from "./RightPanelFrame";
export {
  APP_MODES,
  LAYOUT_DEFAULTS,
  LEFT_SIDEBAR_MAX_WIDTH,
  LEFT_SIDEBAR_MIN_WIDTH,
  SPLIT_MAX_RATIO,
  SPLIT_MIN_RATIO,
  SPLIT_RESET_RATIO,
  clampLeftSidebarWidth,
  clampSplitRatio,
  mergeAreaOrder,
  rightPanelWidthFor,
  splitRatioAfterDrag,
  type AppMode,
  type LayoutSettings,
  type ModeFlags,
  type ProjectLabelMode,
  type ViewAnimation,
} from "./layoutSettings";
export { installScrollMarker, SCROLLING_CLASS, SCROLLING_LINGER_MS } from "./scrollMarker";
export { LiveText, type ShownAlready } from "./liveText";
export { countAfterChange, countText, statisticLabel, TEXT_COUNT_DELAY_MS, useTextCounts, type Statistic, type TextCounts, type TextSource } from "./textStats";
export { MODE_LABELS, cornerButtonTarget, iconButtonTarget, type BrowserButtonPlacement, type BrowserButtonWrapper } from "./modes";
export {
  backupStatusText,
  backupStatusTitle,
  boardButtonText,
  boardButtonTitle,
  NO_BOARD,
  projectsLabel,
  type BackupProgress,
  type BoardButtonState,
  type ProjectCombineMode,
} from "./statsLabels";
export { shellWindowControls, type WindowControls } from "./windowControls";
export { useWindowWidth } from "./useWindowWidth";
export { EditorSettingsButton, type EditorSettingsButtonProps } from "./EditorSettingsButton";
export {
  chooseEditorSettingsScope,
  EDITOR_SETTING_GLOBAL_KEYS,
  editorSettingPatch,
  editorSettingsInForce,
  type EditorSettingKey,
  type EditorSettingsInForce,
  type EditorSettingsPatch,
  type EditorSettingsSource,
} from "./editorSettings";
export { EditorViewPill, GRID_COLUMNS_MAX, type EditorViewPillProps } from "./EditorViewPill";
