// The drag that resizes a sidebar or panel column.
import { createFrameScheduler } from "./frameScheduler";

export const PANEL_RESIZING_CLASS = "panel-resizing";

export interface ColumnResizeOptions {
  /** The width for a horizontal distance from the press (negative: to the left). */
  widthForDelta(deltaX: number): number;
  onWidth(width: number): void;
  onEnd?(): void;
}

interface PressEvent {
  clientX: number;
  preventDefault(): void;
}

/** Starts on pointer down; the drag ends itself on pointer up or cancel. */
export function startColumnResize(event: PressEvent, { widthForDelta, onWidth, onEnd }: ColumnResizeOptions): void {
  event.preventDefault();
  const startX = event.clientX;
  const body = document.body;
  const scheduler = createFrameScheduler(onWidth);
  body.classList.add(PANEL_RESIZING_CLASS);
  body.style.cursor = "col-resize";
  body.style.userSelect = "none";
  const move = (moved: PointerEvent) => scheduler.schedule(widthForDelta(moved.clientX - startX));
  const end = () => {
    scheduler.flush();
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", end);
    window.removeEventListener("pointercancel", end);
    body.classList.remove(PANEL_RESIZING_CLASS);
    body.style.removeProperty("cursor");
    body.style.removeProperty("user-select");
    onEnd?.();
  };
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", end);
  window.addEventListener("pointercancel", end);
}
