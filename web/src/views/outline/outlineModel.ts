// The pure side of the outline: which headings belong where, and where a drag lands.
export type OutlineHeading = { level: number; text: string; pos: number };
export type PageMarker = { id: string; kind: "page" | "unpaged"; pos: number; end: number; rangeEnd: number };
export type EditorSection = { id: string; name: string };

/** The headings after a marker and before the end of its range. */
export function headingsOf(marker: PageMarker, headings: readonly OutlineHeading[]): OutlineHeading[] {
  return headings.filter((heading) => heading.pos > marker.pos && heading.pos < marker.rangeEnd);
}

/**
 * The page order after dropping page `from` at row `dropIndex` (the first row
 * whose middle lies below the pointer, or the end); null when nothing changes.
 */
export function reorderedPages<T>(pages: readonly T[], from: number, dropIndex: number): T[] | null {
  const target = dropIndex > from ? dropIndex - 1 : dropIndex;
  if (target === from) return null;
  const next = [...pages];
  const [moved] = next.splice(from, 1);
  next.splice(target, 0, moved!);
  return next;
}

/** The first row whose vertical middle lies below `y`, else the end. */
export function dropIndexAt(rows: readonly { top: number; height: number }[], y: number): number {
  const index = rows.findIndex((row) => row.top + row.height / 2 > y);
  return index < 0 ? rows.length : index;
}

export type DropTargetBox<T> = { target: T; left: number; right: number; top: number; bottom: number };

const HORIZONTAL_SLACK = 16;

/** The target nearest to the pointer vertically among those whose widened horizontal extent holds it. */
export function nearestDropTarget<T>(boxes: readonly DropTargetBox<T>[], x: number, y: number): T | null {
  let best: { target: T; distance: number } | null = null;
  for (const box of boxes) {
    if (x < box.left - HORIZONTAL_SLACK || x > box.right + HORIZONTAL_SLACK) continue;
    const distance = Math.abs((box.top + box.bottom) / 2 - y);
    if (!best || distance < best.distance) best = { target: box.target, distance };
  }
  return best?.target ?? null;
}

/** Where the outline's context menu opens: at the pointer, held 8 px inside the window for a 180 × 42 menu. */
export function outlineMenuPoint(x: number, y: number): { x: number; y: number } {
  return {
    x: Math.max(8, Math.min(x, window.innerWidth - 180 - 8)),
    y: Math.max(8, Math.min(y, window.innerHeight - 42 - 8)),
  };
}
