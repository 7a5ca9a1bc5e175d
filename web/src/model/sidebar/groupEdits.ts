// Making, naming and undoing the groups of the panel's lists.
import { isLive, type ItemSection, type PanelItem } from "../resources/itemTypes";
import { cleanGroups, groupOf, newGroupId } from "./groups";

/**
 * The listed live items become one group, gathered as a block where the first of
 * them stood, in their stored order. Old groups left with one member dissolve.
 */
export function groupItems<T extends PanelItem>(items: readonly T[], ids: readonly string[], makeGroupId = newGroupId): T[] {
  const wanted = new Set(ids);
  const members = items.filter((item) => wanted.has(item.id) && isLive(item));
  if (members.length < 2) return [...items];
  const groupId = makeGroupId();
  const first = items.indexOf(members[0]!);
  const block = members.map((item) => ({ ...item, groupId }));
  // Nothing before the first member is moved, so the block goes in at its index.
  const rest = items.filter((item) => !members.includes(item));
  return cleanGroups([...rest.slice(0, first), ...block, ...rest.slice(first)]);
}

/** Every group that holds one of the listed items is dissolved. */
export function ungroupItems<T extends PanelItem>(items: readonly T[], ids: readonly string[]): T[] {
  const groups = groupOf(items);
  const dissolved = new Set(ids.map((id) => groups.get(id)).filter((group): group is string => !!group));
  return cleanGroups(
    items.map((item) => {
      if (!item.groupId || !dissolved.has(item.groupId)) return item;
      const { groupId: _groupId, ...rest } = item;
      return rest as T;
    }),
  );
}

/** The item leaves its group and is placed right after the group's last member. */
export function removeFromGroup<T extends PanelItem>(items: readonly T[], id: string): T[] {
  const group = groupOf(items).get(id);
  if (!group) return [...items];
  const { groupId: _groupId, ...left } = items.find((item) => item.id === id)!;
  const rest = items.filter((item) => item.id !== id);
  let last = -1;
  rest.forEach((item, index) => {
    if (isLive(item) && item.groupId === group) last = index;
  });
  rest.splice(last + 1, 0, left as T);
  return cleanGroups(rest);
}

/** Whether the listed items already make up exactly one group. */
export function formOneGroup(items: readonly PanelItem[], ids: readonly string[]): boolean {
  const groups = groupOf(items);
  const group = groups.get(ids[0] ?? "");
  if (!group || !ids.every((id) => groups.get(id) === group)) return false;
  return [...groups.values()].filter((candidate) => candidate === group).length === ids.length;
}

/** A group's name: a blank one removes the name. */
export function namedGroups(groups: readonly ItemSection[], groupId: string, name: string): ItemSection[] {
  const trimmed = name.trim();
  if (trimmed === "") return groups.filter((group) => group.id !== groupId);
  if (!groups.some((group) => group.id === groupId)) return [...groups, { id: groupId, name: trimmed }];
  return groups.map((group) => (group.id === groupId ? { ...group, name: trimmed } : group));
}
