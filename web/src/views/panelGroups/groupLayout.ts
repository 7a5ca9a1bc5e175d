// Which groups are drawn at first, how tall the others are kept, and the new
// order of a section after a drag.
export type GroupArea = "tasks" | "notes" | "resources";

export const INITIAL_GROUPS = 12;
export const INITIAL_GROUPS_BEFORE = 6;
export const GROUP_NEAR_PX = 800;
export const DRAG_START_PX = 6;
const ITEM_HEIGHTS: Record<GroupArea, number> = { tasks: 34, notes: 62, resources: 50 };

/** The paths drawn before any has come near the view: the first 12, or the last 6 above the active file. */
export function initiallyDrawn(paths: readonly string[], part: "before" | undefined): string[] {
  return part === "before" ? paths.slice(-INITIAL_GROUPS_BEFORE) : paths.slice(0, INITIAL_GROUPS);
}

export function groupPlaceholderHeight(area: GroupArea, count: number, sections: readonly { name: string }[]): number {
  return 34 + 20 * sections.filter((section) => section.name !== "").length + count * ITEM_HEIGHTS[area];
}

/**
 * The section's ids with `dragged` dropped at `slot` (an index into `ids`),
 * moved forward past a group of two or more items it would split; null when
 * the order stays the same.
 */
export function reorderedIds(ids: readonly string[], groupOf: ReadonlyMap<string, string>, dragged: string, slot: number): string[] | null {
  const from = ids.indexOf(dragged);
  if (from < 0) return null;
  const rest = ids.filter((id) => id !== dragged);
  let at = slot > from ? slot - 1 : slot;
  while (at > 0 && at < rest.length && groupOf.has(rest[at - 1]!) && groupOf.get(rest[at - 1]!) === groupOf.get(rest[at]!)) at++;
  const next = [...rest.slice(0, at), dragged, ...rest.slice(at)];
  return next.every((id, index) => id === ids[index]) ? null : next;
}
