// A press becomes a drag once the pointer has moved more than 6 pixels from it.
const DRAG_THRESHOLD_PX = 6;

export function passesDragThreshold(start: { x: number; y: number }, now: { x: number; y: number }): boolean {
  return Math.hypot(now.x - start.x, now.y - start.y) > DRAG_THRESHOLD_PX;
}

/** Where the drag label sits: 12 pixels right of the pointer and 8 up. */
export const dragLabelPosition = (pointer: { x: number; y: number }) => ({ x: pointer.x + 12, y: pointer.y - 8 });
