import { useEffect, useMemo, type CSSProperties, type ReactNode } from "react";
import "../../model/theme/theme.css";
import "./frameLayout.css";
import { colorVariables } from "../../model/theme";
import { accentVariables } from "../../model/theme/accent";
import { EditorArea, type PaneRenderers } from "./EditorArea";
import type { AppMode, LayoutSettings } from "./layoutSettings";
import type { BrowserButtonWrapper } from "./modes";
import { LeftSidebar } from "./LeftSidebar";
import { RightPanelFrame } from "./RightPanelFrame";
import { installScrollMarker } from "./scrollMarker";
import { useAppTheme, useHeadingMarks } from "../../model/theme/themeChoice";
import { Toolbar, type ToolbarProps } from "./Toolbar";
import { useWindowWidth } from "./useWindowWidth";
import { fitSideRegions, OUTLINE_WIDTH } from "./regionFit";
import { clampLeftSidebarWidth, rightPanelWidthFor } from "./layoutSettings";

export type LayoutZone = "sidebar" | "editor" | "right";

export type WindowLayoutProps = {
  settings: LayoutSettings;
  onSettingsChange: (patch: Partial<LayoutSettings>) => void;
  appMode: AppMode;
  previousMode: AppMode | null;
  onModeChange: (mode: AppMode) => void;
  hasDocument: boolean;
  /** Heading marks are on for the current scope. */
  headingMarks?: boolean;
  toolbar: Omit<ToolbarProps, "settings" | "appMode" | "previousMode" | "onModeChange" | "onSettingsChange" | "browserButtonWrapper">;
  /** Drawn around each Browser button: the mode toggle's, the toolbar icon and the footer button. */
  browserButtonWrapper?: BrowserButtonWrapper;
  sidebar?: ReactNode;
  rightPanel?: ReactNode;
  rightPanelFooterEnd?: ReactNode;
  onBoardCornerOutsideBoard?: () => void;
  panes: PaneRenderers;
  /** Menus, dialogs and toasts above everything. */
  overlays?: ReactNode;
  zone?: { focused: LayoutZone | null; pulse: LayoutZone | null };
  /** The region native files are being dragged over. */
  resourceDropTarget?: "left-sidebar" | "editor" | "right-panel" | null;
  communityChatDock?: "left" | "right" | "centre" | null;
  /** The editor pane shows its outline column beside the editor. */
  outlineShown?: boolean;
  /** The saved state is still being read: what is shown are defaults it will replace. */
  loading?: boolean;
};

/** The page's regions: toolbar, left sidebar, editor area with one pane per mode, right panel and overlays. */
export function WindowLayout(props: WindowLayoutProps) {
  const { settings, onSettingsChange, appMode } = props;
  const theme = useAppTheme(settings.themeMode, settings.themeId);
  const windowWidth = useWindowWidth();
  useHeadingMarks(!!props.headingMarks);
  useEffect(() => installScrollMarker(), []);

  const variables = useMemo(
    () => ({
      ...accentVariables(settings.accentColor),
      ...colorVariables(settings.notePalette, settings.noteColorIntensity, theme, "note"),
      ...colorVariables(settings.taskPalette, settings.taskColorIntensity, theme, "task"),
    }),
    [settings.accentColor, settings.notePalette, settings.noteColorIntensity, settings.taskPalette, settings.taskColorIntensity, theme],
  );

  const focus = settings.focusMode;
  const leftShown = settings.showLeftSidebar && !focus;
  const rightShown = settings.showRightPanel && !focus;
  const fitted = fitSideRegions(windowWidth, {
    left: leftShown ? clampLeftSidebarWidth(settings.leftSidebarWidth) : 0,
    right: rightShown ? rightPanelWidthFor(settings.rightPanelWidth, windowWidth) : 0,
    outline: props.outlineShown && appMode === "editor" ? OUTLINE_WIDTH : 0,
  });
  return (
    <div
      className={`app${focus ? " app--focus-mode" : ""}`}
      data-app-theme={settings.themeId}
      data-theme={theme}
      style={{ ...variables, "--outline-column-width": `${fitted.outline}px` } as CSSProperties}
      data-outline-hidden={fitted.outline === 0 ? "" : undefined}
      // A choice made on the defaults would be overwritten by the saved state a moment later.
      inert={props.loading || undefined}
      aria-busy={props.loading || undefined}
    >
      <Toolbar
        {...props.toolbar}
        browserButtonWrapper={props.browserButtonWrapper}
        settings={settings}
        appMode={appMode}
        previousMode={props.previousMode}
        onModeChange={props.onModeChange}
        onSettingsChange={onSettingsChange}
      />
      <div className="main-container">
        <LeftSidebar
          width={settings.leftSidebarWidth}
          shownWidth={fitted.left}
          shown={fitted.left > 0}
          onWidthChange={(leftSidebarWidth) => onSettingsChange({ leftSidebarWidth })}
          hasDocument={props.hasDocument}
          communityChatDocked={props.communityChatDock === "left"}
          zoneFocused={props.zone?.focused === "sidebar"}
          zonePulse={props.zone?.pulse === "sidebar"}
          dropActive={props.resourceDropTarget === "left-sidebar"}
        >
          {props.sidebar}
        </LeftSidebar>
        <EditorArea
          appMode={appMode}
          browserSplit={settings.browserSplit}
          browserSplitRatio={settings.browserSplitRatio}
          onSplitRatioChange={(browserSplitRatio) => onSettingsChange({ browserSplitRatio })}
          panes={props.panes}
          viewAnimation={settings.viewAnimation}
          hasDocument={props.hasDocument}
          zoneFocused={props.zone?.focused === "editor"}
          zonePulse={props.zone?.pulse === "editor"}
          dropActive={props.resourceDropTarget === "editor"}
        />
        <RightPanelFrame
          width={fitted.right > 0 ? fitted.right : settings.rightPanelWidth}
          windowWidth={windowWidth}
          shown={fitted.right > 0}
          onWidthChange={(rightPanelWidth) => onSettingsChange({ rightPanelWidth })}
          appMode={appMode}
          previousMode={props.previousMode}
          onModeChange={props.onModeChange}
          corners={settings.modeCorners}
          zoneFocused={props.zone?.focused === "right"}
          zonePulse={props.zone?.pulse === "right"}
          hasDocument={props.hasDocument}
          dropActive={props.resourceDropTarget === "right-panel"}
          onBoardCornerOutsideBoard={props.onBoardCornerOutsideBoard}
          browserButtonWrapper={props.browserButtonWrapper}
          footerEnd={props.rightPanelFooterEnd}
        >
          {props.rightPanel}
        </RightPanelFrame>
      </div>
      {props.overlays}
    </div>
  );
}
