import type { ReactNode } from "react";
import { clampLeftSidebarWidth } from "./layoutSettings";
import { ResizeHandle } from "./ResizeHandle";

export type LeftSidebarProps = {
  /** The stored width; the resize handle starts from what is shown. */
  width: number;
  /** The width the window leaves it, when less than the stored one. */
  shownWidth?: number;
  shown: boolean;
  onWidthChange: (width: number) => void;
  hasDocument: boolean;
  communityChatDocked: boolean;
  zoneFocused?: boolean;
  zonePulse?: boolean;
  dropActive?: boolean;
  children?: ReactNode;
};

/** The left sidebar: hidden means zero width, with its content kept so lists keep their scroll positions. */
export function LeftSidebar(props: LeftSidebarProps) {
  const width = Math.min(clampLeftSidebarWidth(props.width), props.shownWidth ?? Number.POSITIVE_INFINITY);
  const classes = ["sidebar"];
  if (!props.shown) classes.push("sidebar--hidden");
  if (props.zoneFocused) classes.push("zone-focused");
  if (props.zonePulse) classes.push("zone-pulse");
  if (props.communityChatDocked) classes.push("community-chat-sidebar-active");
  if (props.dropActive) classes.push("resource-drop-target--active");
  return (
    <aside
      className={classes.join(" ")}
      data-left-sidebar=""
      data-resource-drop-target={props.hasDocument && props.shown && !props.communityChatDocked ? "left-sidebar" : undefined}
      aria-hidden={props.shown ? undefined : true}
      style={{ width: props.shown ? width : 0 }}
    >
      <div className="sidebar-content">{props.children}</div>
      {props.shown && (
        <ResizeHandle
          className="sidebar-resize-handle"
          label="Resize the sidebar"
          valueForDelta={(deltaX) => clampLeftSidebarWidth(width + deltaX)}
          onChange={props.onWidthChange}
        />
      )}
    </aside>
  );
}
