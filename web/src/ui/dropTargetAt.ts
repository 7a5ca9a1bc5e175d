/** The notices that float over the window's foot; they never take a drop. */
const NOTICES = ".notices";

/**
 * The element a drag at (`x`, `y`) is over, looking through the notices: an
 * undo toast standing over a drop target would otherwise swallow the drop.
 */
export function dropTargetAt(x: number, y: number): Element | null {
  const hit = document.elementFromPoint?.(x, y) ?? null;
  if (!hit?.closest(NOTICES)) return hit;
  return document.elementsFromPoint?.(x, y).find((element) => !element.closest(NOTICES)) ?? null;
}
