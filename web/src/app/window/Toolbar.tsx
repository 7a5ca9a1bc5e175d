import { Columns2 } from "lucide-react";
import type { MouseEvent, ReactNode } from "react";
import { BOARD_PICKER_ANCHOR, ReorderableToolbarAreas } from "../../ui";
import { mergeAreaOrder, type AppMode, type LayoutSettings } from "./layoutSettings";
import { MODE_BUTTON_TITLES, MODE_ICON_BUTTONS, MODE_LABELS, iconButtonTarget, type BrowserButtonWrapper } from "./modes";
import { MODE_ICONS } from "./modeIcons";
import { StatsButton, type StatsButtonProps } from "./StatsButton";
import { backupStatusText, backupStatusTitle, boardButtonText, boardButtonTitle, NO_BOARD, type BackupProgress, type BoardButtonState } from "./statsLabels";
import { runWindowAction, shellWindowControls, type WindowControls } from "./windowControls";

export type ToolbarSettings = Pick<LayoutSettings, "areaOrder" | "modeButtons" | "modeIcons" | "showProjectsButton" | "projectLabelMode" | "browserSplit">;

export type BoardButtonActions = {
  /** A click outside the board mode: choose the board of the selected Projects (the layout then switches modes). */
  onSelectBoard?: () => void;
  /** A click in the board mode, or a right click (`folderFilter`). */
  onTogglePicker?: (folderFilter: boolean) => void;
};

export type ToolbarProps = {
  settings: ToolbarSettings;
  appMode: AppMode;
  previousMode: AppMode | null;
  onModeChange: (mode: AppMode) => void;
  onSettingsChange: (patch: Partial<LayoutSettings>) => void;
  /** The community chat is showing in its current placement. */
  chatActive?: boolean;
  board?: BoardButtonState;
  boardActions?: BoardButtonActions;
  stats: Omit<StatsButtonProps, "projectLabelMode" | "showProjectsButton">;
  backup?: BackupProgress | null;
  onOpenSettings?: (section: string) => void;
  /** Drawn around the Browser mode and icon buttons (the quick-links dial). */
  browserButtonWrapper?: BrowserButtonWrapper;
  /** Buttons at the toolbar's end (such as Socials). */
  end?: ReactNode;
  windowControls?: WindowControls;
};

const NOT_DRAG_AREA = "button, a, input, select, .toolbar-picker-popover, .quick-links-dial, .dialog-overlay";
const NOT_MAXIMIZE_AREA = "button, a, input, select, .toolbar-picker-popover, .dialog-overlay";
/**
 * How far a press on the empty toolbar travels before the window moves. The
 * window manager takes the pointer once the move starts, so starting it on the
 * press itself would leave the page no second press to make a double click.
 */
export const WINDOW_DRAG_THRESHOLD_PX = 4;

/** Starts moving the window once the pointer pressed at (`x`, `y`) has travelled far enough with the button held. */
function armWindowDrag(x: number, y: number, start: () => void): void {
  const end = () => {
    window.removeEventListener("mousemove", onMove, true);
    window.removeEventListener("mouseup", end, true);
    window.removeEventListener("blur", end);
  };
  const onMove = (event: globalThis.MouseEvent) => {
    if ((event.buttons & 1) === 0) return end();
    if (Math.hypot(event.clientX - x, event.clientY - y) < WINDOW_DRAG_THRESHOLD_PX) return;
    end();
    start();
  };
  window.addEventListener("mousemove", onMove, true);
  window.addEventListener("mouseup", end, true);
  window.addEventListener("blur", end);
}

export function Toolbar(props: ToolbarProps) {
  const { settings, appMode, previousMode, onModeChange, onSettingsChange } = props;
  const controls = props.windowControls ?? shellWindowControls;
  const board = props.board ?? NO_BOARD;
  const shownOrder = settings.areaOrder.filter((mode) => settings.modeButtons[mode]);

  const onMouseDown = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0 || event.detail >= 2 || (event.target as Element).closest(NOT_DRAG_AREA)) return;
    armWindowDrag(event.clientX, event.clientY, () => runWindowAction(controls.startDragging, "start moving the window"));
  };
  const onDoubleClick = (event: MouseEvent<HTMLElement>) => {
    if ((event.target as Element).closest(NOT_MAXIMIZE_AREA)) return;
    runWindowAction(controls.toggleMaximize, "maximise the window");
  };

  const modeButton = (mode: AppMode) => {
    const pressed = mode === "chat" ? (props.chatActive ?? appMode === "chat") : appMode === mode;
    const className = `toolbar-mode-btn${pressed ? " toolbar-mode-btn--active" : ""}`;
    if (mode === "board") {
      return (
        <button
          type="button"
          className={className}
          aria-pressed={pressed}
          data-file-drop-mode="board"
          {...{ [BOARD_PICKER_ANCHOR]: "" }}
          title={boardButtonTitle(board)}
          onClick={() => {
            if (appMode === "board") props.boardActions?.onTogglePicker?.(false);
            else {
              props.boardActions?.onSelectBoard?.();
              onModeChange("board");
            }
          }}
          onContextMenu={(event) => {
            event.preventDefault();
            props.boardActions?.onTogglePicker?.(true);
          }}
        >
          {boardButtonText(board)}
        </button>
      );
    }
    const button = (
      <button
        type="button"
        className={className}
        aria-pressed={pressed}
        data-file-drop-mode={mode === "editor" || mode === "planner" ? mode : undefined}
        title={MODE_BUTTON_TITLES[mode]}
        onClick={() => onModeChange(mode)}
      >
        {MODE_LABELS[mode]}
      </button>
    );
    return mode === "browser" && props.browserButtonWrapper ? props.browserButtonWrapper(button, "tab") : button;
  };

  return (
    <header className="toolbar" onMouseDown={onMouseDown} onDoubleClick={onDoubleClick}>
      <div className="toolbar-mode-toggle" role="group" aria-label="Modes">
        <ReorderableToolbarAreas order={shownOrder} onReorder={(order) => onSettingsChange({ areaOrder: mergeAreaOrder(settings.areaOrder, order) })} renderArea={modeButton} />
      </div>
      <StatsButton {...props.stats} projectLabelMode={settings.projectLabelMode} showProjectsButton={settings.showProjectsButton} />
      {props.backup && (
        <button type="button" className="toolbar-backup-status" title={backupStatusTitle(props.backup)} onClick={() => props.onOpenSettings?.("data")}>
          {backupStatusText(props.backup)}
        </button>
      )}
      {MODE_ICON_BUTTONS.filter(({ mode }) => settings.modeIcons[mode]).map(({ mode, titles }) => {
        const current = appMode === mode;
        const Icon = MODE_ICONS[mode];
        const button = (
          <button
            type="button"
            className={`toolbar-icon-btn${current ? " toolbar-icon-btn--active" : ""}`}
            aria-pressed={current}
            aria-label={titles[current ? 1 : 0]}
            title={titles[current ? 1 : 0]}
            onClick={() => onModeChange(iconButtonTarget(mode, appMode, previousMode))}
          >
            <Icon size={16} aria-hidden />
          </button>
        );
        return (
          <span key={mode} className="toolbar-socials">
            {mode === "browser" && props.browserButtonWrapper ? props.browserButtonWrapper(button, "icon") : button}
          </span>
        );
      })}
      {(appMode === "editor" || appMode === "browser") && (
        <button
          type="button"
          className={`toolbar-split-btn${settings.browserSplit ? " toolbar-split-btn--active" : ""}`}
          aria-label="Editor and Browser side by side"
          aria-pressed={settings.browserSplit}
          title={settings.browserSplit ? "Hide the Browser beside the editor" : "Show the editor and the Browser side by side"}
          onClick={() => {
            if (settings.browserSplit) onSettingsChange({ browserSplit: false });
            else {
              onSettingsChange({ browserSplit: true });
              onModeChange("editor");
            }
          }}
        >
          <Columns2 size={16} aria-hidden />
        </button>
      )}
      <div className="toolbar-spacer" />
      {props.end}
    </header>
  );
}
