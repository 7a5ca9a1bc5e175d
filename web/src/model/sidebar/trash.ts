// Moving items to the trash, back out of it, and emptying it.
import type { ItemListName, ItemSection, PanelItem } from "../resources/itemTypes";

export function trashItems<T extends PanelItem>(items: readonly T[], ids: readonly string[] | undefined, now: Date): T[] {
  return items.map((item) => (item.deleted || (ids && !ids.includes(item.id)) ? item : { ...item, deleted: true, deletedAt: new Date(now) }));
}

/** A restored item whose section was deleted meanwhile comes back without a section. */
export function restoreItems<T extends PanelItem>(items: readonly T[], ids: readonly string[], sections?: readonly ItemSection[]): T[] {
  return items.map((item) => {
    if (!item.deleted || !ids.includes(item.id)) return item;
    const { deleted: _deleted, deletedAt: _deletedAt, ...rest } = item;
    const restored = rest as T;
    if (sections && restored.sectionId !== undefined && !sections.some((section) => section.id === restored.sectionId)) {
      const { sectionId: _sectionId, ...unsectioned } = restored;
      return unsectioned as T;
    }
    return restored;
  });
}

export function purgeItems<T extends PanelItem>(items: readonly T[], ids?: readonly string[]): T[] {
  return items.filter((item) => !item.deleted || (ids !== undefined && !ids.includes(item.id)));
}

/** Items one change moved to the trash in one area, with the time they share. */
export interface Trashed {
  area: ItemListName;
  itemIds: string[];
  deletedAt: string;
}

type AreaLists = Partial<Record<ItemListName, readonly PanelItem[]>>;

/** What a change (`after`, only the areas it touched) moved to the trash, area by area. */
export function newlyTrashed(before: AreaLists, after: AreaLists): Trashed[] {
  const found: Trashed[] = [];
  for (const area of ["notes", "tasks", "resources"] as const) {
    const wasTrashed = new Set((before[area] ?? []).filter((item) => item.deleted).map((item) => item.id));
    const moved = (after[area] ?? []).filter((item) => item.deleted && item.deletedAt && !wasTrashed.has(item.id));
    if (moved.length > 0) found.push({ area, itemIds: moved.map((item) => item.id), deletedAt: moved[0]!.deletedAt!.toISOString() });
  }
  return found;
}

/** Items a change (`after`, only the areas it touched) deleted for good out of the trash, area by area. */
export function purgedFromTrash(before: AreaLists, after: AreaLists): { area: ItemListName; itemIds: string[] }[] {
  const found: { area: ItemListName; itemIds: string[] }[] = [];
  for (const area of ["notes", "tasks", "resources"] as const) {
    const list = after[area];
    if (!list) continue;
    const kept = new Set(list.map((item) => item.id));
    const gone = (before[area] ?? []).filter((item) => item.deleted && !kept.has(item.id)).map((item) => item.id);
    if (gone.length > 0) found.push({ area, itemIds: gone });
  }
  return found;
}
