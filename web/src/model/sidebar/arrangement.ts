// The order, sections and groups of one area's items, kept apart from their
// contents: what a reorder or a group change leaves behind, so that it can be
// undone only while the items are still arranged that way.
import type { PanelArea } from "./columns";

export interface Placed {
  id: string;
  sectionId?: string;
  groupId?: string;
}

export type Arrangement = Placed[];

interface ArrangedItem {
  id: string;
  sectionId?: string;
  groupId?: string;
}

export function arrangementOf(items: readonly ArrangedItem[]): Arrangement {
  return items.map(({ id, sectionId, groupId }) => ({ id, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}) }));
}

export function sameArrangement(a: Arrangement, b: Arrangement): boolean {
  return a.length === b.length && a.every((item, i) => item.id === b[i]!.id && item.sectionId === b[i]!.sectionId && item.groupId === b[i]!.groupId);
}

/** Only a rearrangement: the same items, placed otherwise. Adding or removing items is another kind of change. */
export function isRearranged(before: Arrangement, after: Arrangement): boolean {
  if (before.length !== after.length || sameArrangement(before, after)) return false;
  const ids = new Set(before.map((item) => item.id));
  return after.every((item) => ids.has(item.id));
}

/**
 * The items put back in the arrangement's order with its sections and groups;
 * null when they no longer are the arrangement's items.
 */
export function arranged<T extends ArrangedItem>(items: readonly T[], arrangement: Arrangement): T[] | null {
  const byId = new Map(items.map((item) => [item.id, item]));
  if (byId.size !== arrangement.length || arrangement.some((placed) => !byId.has(placed.id))) return null;
  return arrangement.map((placed) => {
    const { sectionId: _sectionId, groupId: _groupId, ...rest } = byId.get(placed.id)!;
    return { ...rest, ...(placed.sectionId ? { sectionId: placed.sectionId } : {}), ...(placed.groupId ? { groupId: placed.groupId } : {}) } as T;
  });
}

const KIND = { notes: "note", tasks: "task", resources: "resource" } as const;

const counted = (n: number, item: string) => `${n} ${item}${n === 1 ? "" : "s"}`;

/** The undo toast of a rearrangement, named by what changed. */
export function rearrangedToast(area: PanelArea, before: Arrangement, after: Arrangement): string {
  const item = KIND[area];
  const was = new Map(before.map((placed) => [placed.id, placed]));
  const groupsBefore = new Set(before.flatMap((placed) => (placed.groupId ? [placed.groupId] : [])));
  const groupsAfter = new Set(after.flatMap((placed) => (placed.groupId ? [placed.groupId] : [])));
  // A group made of the items, or one taken apart where its items stand, rather than one item joining or leaving.
  const made = [...groupsAfter].find((group) => !groupsBefore.has(group));
  if (made !== undefined) return `Grouped ${counted(after.filter((placed) => placed.groupId === made).length, item)}`;
  const gone = new Set([...groupsBefore].filter((group) => !groupsAfter.has(group)));
  const inPlace = before.every((placed, i) => placed.id === after[i]!.id && placed.sectionId === after[i]!.sectionId);
  if (gone.size > 0 && inPlace) return `Ungrouped ${counted(before.filter((placed) => placed.groupId !== undefined && gone.has(placed.groupId)).length, item)}`;
  const joined = after.some((placed) => placed.groupId !== undefined && placed.groupId !== was.get(placed.id)?.groupId);
  if (joined) return `Added 1 ${item} to group`;
  const left = after.some((placed) => placed.groupId === undefined && was.get(placed.id)?.groupId !== undefined);
  if (left) return `Removed 1 ${item} from group`;
  // The items that changed place are those outside the longest run kept in order.
  const moved = movedIds(before, after).map((id) => after.find((placed) => placed.id === id)!);
  const group = moved[0]?.groupId;
  if (group !== undefined && moved.every((placed) => placed.groupId === group) && moved.length === after.filter((placed) => placed.groupId === group).length) return "Moved group";
  // As few items or more moved as a whole group holds, and without that group nothing changed: the group moved.
  for (const id of new Set(after.flatMap((placed) => (placed.groupId ? [placed.groupId] : [])))) {
    const members = after.filter((placed) => placed.groupId === id);
    const without = (list: Arrangement) => list.filter((placed) => placed.groupId !== id);
    if (members.length <= moved.length && sameArrangement(without(before), without(after))) return "Moved group";
  }
  return `Moved ${item}`;
}

/**
 * The items a change added into a group, the others kept as they were
 * arranged or rearranged; none when it added nothing, or added items outside
 * every group or removed any (another kind of change).
 */
export function addedIntoGroup(before: readonly ArrangedItem[], after: readonly ArrangedItem[]): ArrangedItem[] {
  const ids = new Set(before.map((item) => item.id));
  const kept = new Set(after.map((item) => item.id));
  if (before.some((item) => !kept.has(item.id))) return [];
  const added = after.filter((item) => !ids.has(item.id));
  return added.every((item) => item.groupId) ? added : [];
}

/** The undo toast of an item written straight into a group. */
export const addedToGroupToast = (area: PanelArea): string => `Added ${KIND[area]} to group`;

/** The undo toast of a group's name given, changed or taken off; null when the names did not change. */
export function groupNameToast(before: readonly { id: string; name: string }[], after: readonly { id: string; name: string }[]): string | null {
  const old = new Map(before.map((group) => [group.id, group.name]));
  const now = new Map(after.map((group) => [group.id, group.name]));
  if ([...now].some(([id, name]) => old.has(id) && old.get(id) !== name)) return "Renamed group";
  if ([...now.keys()].some((id) => !old.has(id))) return "Named group";
  if ([...old.keys()].some((id) => !now.has(id))) return "Removed group name";
  return null;
}

/** Ids not in a longest common subsequence of the two orders, or whose section changed. */
function movedIds(before: Arrangement, after: Arrangement): string[] {
  const n = before.length;
  const m = after.length;
  const table = Array.from({ length: n + 1 }, () => new Array<number>(m + 1).fill(0));
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      table[i]![j] = before[i]!.id === after[j]!.id ? table[i + 1]![j + 1]! + 1 : Math.max(table[i + 1]![j]!, table[i]![j + 1]!);
    }
  }
  const kept = new Set<string>();
  for (let i = 0, j = 0; i < n && j < m; ) {
    if (before[i]!.id === after[j]!.id) {
      if (before[i]!.sectionId === after[j]!.sectionId) kept.add(before[i]!.id);
      i++;
      j++;
    } else if (table[i + 1]![j]! >= table[i]![j + 1]!) i++;
    else j++;
  }
  return after.filter((placed) => !kept.has(placed.id)).map((placed) => placed.id);
}
