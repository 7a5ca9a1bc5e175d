// The window's layout settings, their starting values and the limits the panes keep.
import { appliedRightPanelWidth } from "../../model/appState/panelWidth";
import type { AppStateChoices } from "../../model/appState/schema";
import type { PaletteId } from "../../model/theme";
import type { ThemeId, ThemeMode } from "../../model/theme/storedTheme";

export type AppMode = AppStateChoices["appMode"];
export type ProjectLabelMode = AppStateChoices["projectLabelMode"];
export type ViewAnimation = AppStateChoices["viewAnimation"];

export const APP_MODES: readonly AppMode[] = ["editor", "planner", "board", "browser", "creator", "chat"];

export type ModeFlags = Record<AppMode, boolean>;

export type LayoutSettings = {
  leftSidebarWidth: number;
  showLeftSidebar: boolean;
  rightPanelWidth: number;
  showRightPanel: boolean;
  browserSplit: boolean;
  browserSplitRatio: number;
  areaOrder: AppMode[];
  /** Mode buttons in the toolbar's mode toggle. */
  modeButtons: ModeFlags;
  showProjectsButton: boolean;
  /** Icon buttons in the toolbar (the chat has one too). */
  modeIcons: ModeFlags;
  /** Buttons in the right panel's footer. */
  modeCorners: ModeFlags;
  projectLabelMode: ProjectLabelMode;
  accentColor: string;
  themeMode: ThemeMode;
  themeId: ThemeId;
  viewAnimation: ViewAnimation;
  focusMode: boolean;
  notePalette: PaletteId;
  noteColorIntensity: number;
  taskPalette: PaletteId;
  taskColorIntensity: number;
};

const flags = (on: readonly AppMode[]): ModeFlags => Object.fromEntries(APP_MODES.map((mode) => [mode, on.includes(mode)])) as ModeFlags;

export const LAYOUT_DEFAULTS: LayoutSettings = {
  leftSidebarWidth: 250,
  showLeftSidebar: true,
  rightPanelWidth: 400,
  showRightPanel: true,
  browserSplit: false,
  browserSplitRatio: 0.5,
  areaOrder: [...APP_MODES],
  modeButtons: flags(APP_MODES),
  showProjectsButton: true,
  modeIcons: flags(["browser"]),
  modeCorners: flags([]),
  projectLabelMode: "names",
  accentColor: "#007acc",
  themeMode: "dark",
  themeId: "classic",
  viewAnimation: "none",
  focusMode: false,
  notePalette: "spectrum",
  noteColorIntensity: 55,
  taskPalette: "spectrum",
  taskColorIntensity: 55,
};

export const LEFT_SIDEBAR_MIN_WIDTH = 200;
export const LEFT_SIDEBAR_MAX_WIDTH = 500;
export const SPLIT_MIN_RATIO = 0.2;
export const SPLIT_MAX_RATIO = 0.8;
export const SPLIT_RESET_RATIO = 0.5;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function clampLeftSidebarWidth(width: number): number {
  return clamp(Number.isFinite(width) ? width : LAYOUT_DEFAULTS.leftSidebarWidth, LEFT_SIDEBAR_MIN_WIDTH, LEFT_SIDEBAR_MAX_WIDTH);
}

/**
 * The right panel's width on screen, both while dragging and as applied: a
 * stored width from a wider window must not push the editor and the handle off-screen.
 */
export function rightPanelWidthFor(width: number, windowWidth: number): number {
  return appliedRightPanelWidth(Number.isFinite(width) ? width : LAYOUT_DEFAULTS.rightPanelWidth, windowWidth);
}

export function clampSplitRatio(ratio: number): number {
  return clamp(Number.isFinite(ratio) ? ratio : SPLIT_RESET_RATIO, SPLIT_MIN_RATIO, SPLIT_MAX_RATIO);
}

/** The editor's share after the separator moved `deltaX` pixels across an area `areaWidth` wide. */
export function splitRatioAfterDrag(startRatio: number, deltaX: number, areaWidth: number): number {
  return clampSplitRatio(areaWidth > 0 ? startRatio + deltaX / areaWidth : startRatio);
}

/** The full mode order after the shown modes were reordered; hidden modes keep their relative place after them. */
export function mergeAreaOrder(fullOrder: readonly AppMode[], shownOrder: readonly AppMode[]): AppMode[] {
  return [...shownOrder, ...fullOrder.filter((mode) => !shownOrder.includes(mode))];
}
