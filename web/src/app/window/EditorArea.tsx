import { useRef, type CSSProperties, type ReactNode } from "react";
import type { AppMode, ViewAnimation } from "./layoutSettings";
import { SPLIT_RESET_RATIO, clampSplitRatio, splitRatioAfterDrag } from "./layoutSettings";
import { ResizeHandle } from "./ResizeHandle";

export type PaneRenderers = Partial<Record<AppMode, () => ReactNode>>;

// Panes whose state must survive switching modes stay mounted once shown.
const KEPT_PANES: readonly AppMode[] = ["editor", "planner", "board"];
const TRANSIENT_PANES: readonly AppMode[] = ["creator", "chat"];

export type EditorAreaProps = {
  appMode: AppMode;
  browserSplit: boolean;
  browserSplitRatio: number;
  onSplitRatioChange: (ratio: number) => void;
  panes: PaneRenderers;
  viewAnimation: ViewAnimation;
  hasDocument: boolean;
  zoneFocused?: boolean;
  zonePulse?: boolean;
  /** Native files are dragged over the editor. */
  dropActive?: boolean;
};

export function EditorArea(props: EditorAreaProps) {
  const { appMode, panes } = props;
  const areaRef = useRef<HTMLDivElement>(null);
  const created = useRef(new Set<AppMode>());
  const split = props.browserSplit && appMode === "editor";
  const browserShown = appMode === "browser" || split;

  for (const mode of KEPT_PANES) if (mode === appMode) created.current.add(mode);
  if (browserShown) created.current.add("browser");

  const ratio = clampSplitRatio(props.browserSplitRatio);
  const classes = ["editor-area"];
  if (split) classes.push("editor-area--split");
  if (props.zoneFocused) classes.push("zone-focused");
  if (props.zonePulse) classes.push("zone-pulse");
  if (props.dropActive) classes.push("resource-drop-target--active");

  const pane = (mode: AppMode, visible: boolean) => (
    <div key={mode} className={`editor-mode-pane editor-mode-pane--${mode}`} hidden={!visible}>
      {panes[mode]?.()}
    </div>
  );

  return (
    <div
      ref={areaRef}
      className={classes.join(" ")}
      data-resource-drop-target={appMode === "editor" && props.hasDocument ? "editor" : undefined}
      data-view-animation={props.viewAnimation === "none" ? undefined : props.viewAnimation}
      style={split ? ({ "--browser-split-ratio": String(ratio) } as CSSProperties) : undefined}
    >
      {KEPT_PANES.filter((mode) => created.current.has(mode)).map((mode) => pane(mode, mode === appMode))}
      {split && (
        <ResizeHandle
          className="browser-split-separator"
          label="Resize the editor and the Browser"
          valueForDelta={(deltaX) => splitRatioAfterDrag(ratio, deltaX, areaRef.current?.getBoundingClientRect().width ?? 0)}
          onChange={props.onSplitRatioChange}
          onDoubleClick={() => props.onSplitRatioChange(SPLIT_RESET_RATIO)}
        />
      )}
      {created.current.has("browser") && pane("browser", browserShown)}
      {TRANSIENT_PANES.filter((mode) => mode === appMode).map((mode) => pane(mode, true))}
    </div>
  );
}
