// Applying orders: after a drag in the panel, and for shown subsets of a longer list.
import type { OrderEntry, PanelItem } from "../resources/itemTypes";

function withKey<T extends PanelItem>(item: T, key: "sectionId" | "groupId", value: string | undefined): T {
  if (item[key] === value || (value === undefined && !(key in item))) return item;
  if (value) return { ...item, [key]: value };
  const { [key]: _dropped, ...rest } = item;
  return rest as T;
}

/** The items named in the order take, in its sequence, the places those items held. */
export function applyOrder<T extends PanelItem>(
  items: readonly T[],
  order: readonly OrderEntry[],
  options: { updateSections?: boolean; updateGroups?: boolean } = {},
): T[] {
  const byId = new Map(order.map((entry) => [entry.id, entry]));
  // An id named twice, or held by two items, has no single place: reorder nothing rather than lose an item.
  const named = items.filter((item) => byId.has(item.id));
  if (byId.size !== order.length || new Set(named.map((item) => item.id)).size !== named.length) return [...items];
  const byOrder = order.map((entry) => items.find((item) => item.id === entry.id)).filter((item): item is T => !!item);
  let next = 0;
  return items.map((item) => {
    if (!byId.has(item.id)) return item;
    let placed = byOrder[next++]!;
    const entry = byId.get(placed.id)!;
    if (!placed.deleted && options.updateSections) placed = withKey(placed, "sectionId", entry.sectionId);
    if (!placed.deleted && options.updateGroups) placed = withKey(placed, "groupId", entry.groupId || undefined);
    return placed;
  });
}

export function orderRecord(items: readonly PanelItem[]): OrderEntry[] {
  return items.map(({ id, sectionId, groupId }) => ({ id, ...(sectionId ? { sectionId } : {}), ...(groupId ? { groupId } : {}) }));
}

/** Takes the key out and puts it at the index, counted without it when it stood before the index. */
export function moveInOrder(keys: readonly string[], key: string, index: number): string[] {
  const from = keys.indexOf(key);
  const rest = keys.filter((candidate) => candidate !== key);
  const at = Math.min(Math.max(0, from >= 0 && from < index ? index - 1 : index), rest.length);
  rest.splice(at, 0, key);
  return rest;
}

/** Items with the keys of a valid new order take, in that order, the places those items held. */
export function reorderSubset<T>(items: readonly T[], newOrder: readonly string[], keyOf: (item: T) => string): T[] {
  const keys = new Set(items.map(keyOf));
  if (new Set(newOrder).size !== newOrder.length || newOrder.some((key) => !keys.has(key))) return [...items];
  const wanted = new Set(newOrder);
  const byKey = new Map(items.filter((item) => wanted.has(keyOf(item))).map((item) => [keyOf(item), item]));
  // Two items sharing a named key (a hand-edited document) would leave one of them out.
  if (items.filter((item) => wanted.has(keyOf(item))).length !== byKey.size) return [...items];
  let next = 0;
  return items.map((item) => (wanted.has(keyOf(item)) ? byKey.get(newOrder[next++]!)! : item));
}

export function moveShownItem<T>(items: readonly T[], shownKeys: readonly string[], key: string, index: number, keyOf: (item: T) => string): T[] {
  return reorderSubset(items, moveInOrder(shownKeys, key, index), keyOf);
}

/** The next tab after the current one, cyclically, that is not hidden. */
export function nextVisibleTab<T>(current: T, order: readonly T[], hidden: readonly T[]): T {
  const start = order.indexOf(current);
  for (let step = 1; step <= order.length; step++) {
    const tab = order[(start + step) % order.length]!;
    if (!hidden.includes(tab)) return tab;
  }
  return current;
}

/**
 * A reorder made in a list shown sorted by kind, stored so that each kind keeps
 * the places it held: the items of a kind take that kind's slots of `before`
 * in their order in `after`. Both hold the same items.
 */
export function keepKindSlots<T>(before: readonly T[], after: readonly T[], kindOf: (item: T) => string): T[] {
  const queues = new Map<string, T[]>();
  for (const item of after) queues.set(kindOf(item), [...(queues.get(kindOf(item)) ?? []), item]);
  return before.map((item) => queues.get(kindOf(item))?.shift() ?? item);
}
