// Visual groups of two or more adjacent items, and the drag rules that keep them together.
import { isLive, type PanelItem } from "../resources/itemTypes";
import { moveInOrder } from "./order";

export function newGroupId(now = Date.now(), random: () => number = Math.random): string {
  const tail = Array.from({ length: 5 }, () => Math.floor(random() * 36).toString(36)).join("");
  return `grp-${now.toString(36)}-${tail}`;
}

/** Item id → group id, for groups held by at least two live items. */
export function groupOf(items: readonly PanelItem[]): Map<string, string> {
  const counts = new Map<string, number>();
  for (const item of items) if (isLive(item) && item.groupId) counts.set(item.groupId, (counts.get(item.groupId) ?? 0) + 1);
  const groups = new Map<string, string>();
  for (const item of items) if (isLive(item) && item.groupId && counts.get(item.groupId)! >= 2) groups.set(item.id, item.groupId);
  return groups;
}

export function isGrouped(items: readonly PanelItem[], id: string): boolean {
  return groupOf(items).has(id);
}

/** Live items lose a group id that fewer than two live items hold. */
export function cleanGroups<T extends PanelItem>(items: readonly T[]): T[] {
  const groups = groupOf(items);
  return items.map((item) => {
    if (!isLive(item) || !item.groupId || groups.has(item.id)) return item;
    const { groupId: _groupId, ...rest } = item;
    return rest as T;
  });
}

export function groupItemWith<T extends PanelItem>(items: readonly T[], targetId: string, newItem: T, makeGroupId = newGroupId): T[] {
  const target = items.find((item) => item.id === targetId);
  if (!target || target.deleted) return [...items, newItem];
  const groupId = groupOf(items).get(targetId) ?? makeGroupId();
  const joined = items.map((item) => (item.id === targetId ? { ...item, groupId } : item));
  const { sectionId: _sectionId, ...rest } = newItem;
  const added = { ...rest, ...(target.sectionId ? { sectionId: target.sectionId } : {}), groupId } as T;
  let last = -1;
  joined.forEach((item, index) => {
    if (isLive(item) && item.groupId === groupId) last = index;
  });
  joined.splice(last + 1, 0, added);
  return joined;
}

/** After a single item was dropped: it joins the group around it, or takes a neighbour's. */
export function settleGroupAfterMove<T extends PanelItem>(items: readonly T[], id: string, isShown: (id: string) => boolean): T[] {
  const around = items.filter((item) => isLive(item) && (item.id === id || isShown(item.id)));
  const at = around.findIndex((item) => item.id === id);
  if (at < 0) return cleanGroups(items);
  const own = around[at]!.groupId;
  const before = around[at - 1]?.groupId;
  const after = around[at + 1]?.groupId;
  const wanted = before && before === after ? before : [before, after].find((group) => group && group !== own);
  if (wanted === own) return cleanGroups(items);
  return cleanGroups(
    items.map((item) => {
      if (item.id !== id) return item;
      if (wanted) return { ...item, groupId: wanted };
      const { groupId: _groupId, ...rest } = item;
      return rest as T;
    }),
  );
}

/** Moves a drop index forward while it would fall between two members of one group. */
export function nonSplittingIndex(items: readonly PanelItem[], shownIds: readonly string[], index: number, movingIds: readonly string[]): number {
  const groups = groupOf(items);
  const moving = new Set(movingIds);
  const nearest = (from: number, step: -1 | 1) => {
    for (let i = from; i >= 0 && i < shownIds.length; i += step) if (!moving.has(shownIds[i]!)) return shownIds[i];
    return undefined;
  };
  let at = Math.min(Math.max(0, index), shownIds.length);
  while (at < shownIds.length) {
    const before = nearest(at - 1, -1);
    const after = nearest(at, 1);
    const group = before && groups.get(before);
    if (!group || !after || groups.get(after) !== group) break;
    at++;
  }
  return at;
}

/** Moves a whole group as one block to a drop index of the shown list. */
export function moveGroup<T extends PanelItem>(
  items: readonly T[],
  groupId: string,
  shownIds: readonly string[],
  index: number,
  sectionId?: string | null,
  reversed = false,
): T[] {
  const memberIds = items.filter((item) => isLive(item) && item.groupId === groupId).map((item) => item.id);
  return moveBlock(items, memberIds, shownIds, index, sectionId, reversed);
}

/**
 * Moves the listed items as one block to a drop index of the shown list, into
 * the section when one is given (null: none). The block goes before the stored
 * place of the item shown after the drop, else after the one before it, else
 * after the last item of the target section, else at the end. The drop index
 * moves past a group it would split, unless `mayJoin` (Command held) lets it land inside.
 */
export function moveBlock<T extends PanelItem>(
  items: readonly T[],
  blockIds: readonly string[],
  shownIds: readonly string[],
  index: number,
  sectionId?: string | null,
  reversed = false,
  mayJoin = false,
): T[] {
  const memberIds = new Set(blockIds);
  const members = items.filter((item) => memberIds.has(item.id));
  const at = mayJoin ? Math.min(Math.max(0, index), shownIds.length) : nonSplittingIndex(items, shownIds, index, [...memberIds]);
  const others = shownIds.filter((id) => !memberIds.has(id));
  const othersBefore = shownIds.slice(0, at).filter((id) => !memberIds.has(id)).length;
  const beforeId = others[othersBefore - 1];
  const afterId = others[othersBefore];
  const block = members.map((item) => {
    if (sectionId === undefined) return item;
    if (sectionId) return { ...item, sectionId };
    const { sectionId: _sectionId, ...rest } = item;
    return rest as T;
  });
  const rest = items.filter((item) => !memberIds.has(item.id));
  const position = (id: string | undefined) => (id === undefined ? -1 : rest.findIndex((item) => item.id === id));
  // In a reversed display the item shown after the drop is stored before it.
  let insertAt: number;
  if (position(afterId) >= 0) insertAt = position(afterId) + (reversed ? 1 : 0);
  else if (position(beforeId) >= 0) insertAt = position(beforeId) + (reversed ? 0 : 1);
  else {
    const target = sectionId === undefined ? members[0]?.sectionId : sectionId ?? undefined;
    let last = -1;
    rest.forEach((item, i) => {
      if (isLive(item) && (item.sectionId ?? undefined) === target) last = i;
    });
    insertAt = last >= 0 ? last + 1 : rest.length;
  }
  return [...rest.slice(0, insertAt), ...block, ...rest.slice(insertAt)];
}

export type DropMode = "cmd" | "within" | "group" | "single";

/** How a dragged item drops: alone (Command held), inside its group, its whole group, or singly. */
export function dropMode(
  items: readonly PanelItem[],
  draggedId: string,
  shownIds: readonly string[],
  index: number,
  cmdHeld: boolean,
): { mode: DropMode; index: number } {
  if (cmdHeld) return { mode: "cmd", index };
  const groups = groupOf(items);
  const group = groups.get(draggedId);
  if (group) {
    const moved = moveInOrder(shownIds, draggedId, index);
    const at = moved.indexOf(draggedId);
    if ([moved[at - 1], moved[at + 1]].some((id) => id !== undefined && groups.get(id) === group)) return { mode: "within", index };
    const members = items.filter((item) => groups.get(item.id) === group).map((item) => item.id);
    return { mode: "group", index: nonSplittingIndex(items, shownIds, index, members) };
  }
  return { mode: "single", index: nonSplittingIndex(items, shownIds, index, [draggedId]) };
}

/** The new order after moving an item within the shown order; null when nothing changes. */
export function moveWithinOrder(items: readonly PanelItem[], order: readonly string[], id: string, index: number, reversed = false): string[] | null {
  const moved = moveInOrder(order, id, nonSplittingWithin(items, order, id, index));
  if (moved.every((key, i) => key === order[i])) return null;
  return reversed ? moved.reverse() : moved;
}

// Inside its own group an item may go anywhere; other groups stay whole.
function nonSplittingWithin(items: readonly PanelItem[], order: readonly string[], id: string, index: number): number {
  const own = groupOf(items).get(id);
  const others = own ? items.map((item) => (item.groupId === own ? { ...item, groupId: undefined } : item)) : items;
  return nonSplittingIndex(others, order, index, [id]);
}
