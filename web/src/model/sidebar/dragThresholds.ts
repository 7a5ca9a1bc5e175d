// How far the pointer travels before a press becomes a drag, and the edge scrolling while dragging.

export const DRAG_THRESHOLDS = {
  note: 6,
  task: 6,
  resource: 8,
  /** Headers of stacked areas move vertically. */
  stackedHeader: 4,
  /** Headers of side-by-side columns move sideways. */
  columnHeader: 5,
  section: 4,
} as const;

export type DragSubject = keyof typeof DRAG_THRESHOLDS;

export function dragStarted(subject: DragSubject, dx: number, dy: number): boolean {
  const limit = DRAG_THRESHOLDS[subject];
  if (subject === "stackedHeader") return Math.abs(dy) >= limit;
  if (subject === "columnHeader") return Math.abs(dx) >= limit;
  return Math.hypot(dx, dy) >= limit;
}

export const AUTOSCROLL_EDGE = 32;
export const AUTOSCROLL_STEP = 12;

/** The scroll step for a pointer near the top or bottom edge of a scrolling column; 0 elsewhere. */
export function autoScrollStep(pointerY: number, top: number, bottom: number): number {
  if (pointerY < top + AUTOSCROLL_EDGE) return -AUTOSCROLL_STEP;
  if (pointerY > bottom - AUTOSCROLL_EDGE) return AUTOSCROLL_STEP;
  return 0;
}
