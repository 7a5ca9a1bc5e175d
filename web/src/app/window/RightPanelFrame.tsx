import { Fragment, type ReactNode } from "react";
import type { AppMode, ModeFlags } from "./layoutSettings";
import { rightPanelWidthFor } from "./layoutSettings";
import { cornerButtonTarget, MODE_CORNER_BUTTONS, type BrowserButtonWrapper } from "./modes";
import { MODE_ICONS } from "./modeIcons";
import { ResizeHandle } from "./ResizeHandle";

export type RightPanelFrameProps = {
  width: number;
  windowWidth: number;
  shown: boolean;
  onWidthChange: (width: number) => void;
  appMode: AppMode;
  previousMode: AppMode | null;
  onModeChange: (mode: AppMode) => void;
  corners: ModeFlags;
  /** The Board footer button pressed outside the board mode. */
  onBoardCornerOutsideBoard?: () => void;
  /** Drawn around the Browser footer button (the quick-links dial). */
  browserButtonWrapper?: BrowserButtonWrapper;
  /** The end of the footer (the cloud status indicator). */
  footerEnd?: ReactNode;
  zoneFocused?: boolean;
  zonePulse?: boolean;
  /** A document is current, so files dragged in from the system can land here. */
  hasDocument?: boolean;
  /** Files dragged in from the system would land here. */
  dropActive?: boolean;
  children?: ReactNode;
};

/** The right panel's container: width and resizing, and the footer's mode buttons. */
export function RightPanelFrame(props: RightPanelFrameProps) {
  const width = rightPanelWidthFor(props.width, props.windowWidth);
  const corners = MODE_CORNER_BUTTONS.filter(({ mode }) => props.corners[mode]);
  return (
    <aside
      className={`right-panel${props.shown ? "" : " right-panel--hidden"}${props.zoneFocused ? " zone-focused" : ""}${props.zonePulse ? " zone-pulse" : ""}${props.dropActive ? " resource-drop-target--active" : ""}`}
      data-resource-drop-target={props.shown && props.hasDocument ? "right-panel" : undefined}
      aria-hidden={props.shown ? undefined : true}
      style={{ width: props.shown ? width : 0 }}
    >
      {props.shown && (
        <ResizeHandle
          className="right-panel-resize-handle"
          label="Resize the right panel"
          valueForDelta={(deltaX) => rightPanelWidthFor(width - deltaX, window.innerWidth)}
          onChange={props.onWidthChange}
        />
      )}
      <div className="right-panel-content">{props.children}</div>
      {(corners.length > 0 || props.footerEnd) && (
        <footer className="right-panel-footer">
          {corners.map(({ mode, titles }) => {
            const current = props.appMode === mode;
            const Icon = MODE_ICONS[mode];
            const button = (
              <button
                type="button"
                className={`right-panel-corner-btn${current ? " right-panel-corner-btn--active" : ""}`}
                aria-pressed={current}
                aria-label={titles[current ? 1 : 0]}
                title={titles[current ? 1 : 0]}
                onClick={() => {
                  if (mode === "board" && props.appMode !== "board") props.onBoardCornerOutsideBoard?.();
                  props.onModeChange(cornerButtonTarget(mode, props.appMode, props.previousMode));
                }}
              >
                <Icon size={14} aria-hidden />
              </button>
            );
            return <Fragment key={mode}>{mode === "browser" && props.browserButtonWrapper ? props.browserButtonWrapper(button, "corner") : button}</Fragment>;
          })}
          {props.footerEnd}
        </footer>
      )}
    </aside>
  );
}
