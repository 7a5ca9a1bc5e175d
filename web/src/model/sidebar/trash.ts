// Moving items to the trash, back out of it, and emptying it.
import type { ItemSection, PanelItem } from "../resources/itemTypes";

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
