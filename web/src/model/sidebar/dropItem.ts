// Dropping a dragged item at a place of its area's shown list.
import type { PanelItem } from "../resources/itemTypes";
import { cleanGroups, dropMode, groupOf, moveBlock, moveGroup, settleGroupAfterMove } from "./groups";
import { moveInOrder, reorderSubset } from "./order";

/**
 * The stored items after dropping `dragged` before the shown item at `index`;
 * null when nothing changes. With Command held only the item moves and it takes
 * the group of its new neighbours; a grouped item moves its whole group unless it
 * stays inside it. `reversed`: the list is shown in the opposite of stored order.
 */
export function dropItem<T extends PanelItem>(items: readonly T[], shown: readonly string[], dragged: string, index: number, cmdHeld: boolean, reversed = false): T[] | null {
  if (!shown.includes(dragged)) return null;
  const { mode, index: at } = dropMode(items, dragged, shown, index, cmdHeld);
  let next: T[];
  if (mode === "group") {
    next = moveGroup(items, groupOf(items).get(dragged)!, shown, at, undefined, reversed);
  } else {
    const display = moveInOrder(shown, dragged, at);
    next = reorderSubset(items, reversed ? [...display].reverse() : display, (item) => item.id);
    if (mode === "cmd") {
      const visible = new Set(shown);
      next = settleGroupAfterMove(next, dragged, (id) => visible.has(id));
    }
  }
  const same = next.length === items.length && next.every((item, i) => item === items[i]);
  return same ? null : next;
}

/**
 * The stored items after dropping `dragged` into another section (null: none),
 * before the item at `index` of that section's shown list. A grouped item takes
 * its whole group along unless Command is held; a single item leaves its group
 * and, with Command, joins the group of its new neighbours.
 */
export function dropIntoSection<T extends PanelItem>(
  items: readonly T[],
  targetShown: readonly string[],
  dragged: string,
  index: number,
  sectionId: string | null,
  cmdHeld: boolean,
  reversed = false,
): T[] | null {
  const item = items.find((candidate) => candidate.id === dragged);
  if (!item) return null;
  const group = groupOf(items).get(dragged);
  if (group && !cmdHeld) return moveGroup(items, group, targetShown, index, sectionId, reversed);
  const { groupId: _groupId, ...alone } = item;
  const loose = items.map((candidate) => (candidate === item ? (alone as T) : candidate));
  const next = moveBlock(loose, [dragged], targetShown, index, sectionId, reversed, cmdHeld);
  if (!cmdHeld) return cleanGroups(next);
  const shown = new Set(targetShown);
  return settleGroupAfterMove(next, dragged, (id) => shown.has(id));
}
