// Items pinned from any document into the panel, and snoozing a pinned task.
import type { ItemData, ItemListName, PanelItem } from "../resources/itemTypes";
import { itemKey } from "./shown";

/** The saved list of pins of each area. */
export const PIN_KEYS = { notes: "pinnedNotes", tasks: "pinnedTasks", resources: "pinnedResources" } as const;

export interface PinRef {
  id: string;
  filePath: string;
  /** A pinned task stays out of sight until this day (YYYY-MM-DD). */
  snoozedUntil?: string;
}

export interface PinnedEntry<T extends PanelItem = PanelItem> {
  key: string;
  path: string;
  item: T;
}

export const SNOOZE_DAYS = [1, 2, 3, 4, 5, 6, 7] as const;
export const snoozeLabel = (days: number) => `${days} day${days === 1 ? "" : "s"}`;

export function dayKey(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function snoozedUntil(today: Date, days: number): string {
  return dayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() + days));
}

export const pinKeys = (pins: readonly PinRef[]) => new Set(pins.map((pin) => itemKey(pin.filePath, pin.id)));

/** The live pinned items whose documents are loaded, each once, leaving out tasks snoozed past today. */
export function pinnedEntries<T extends PanelItem>(
  pins: readonly PinRef[],
  list: ItemListName,
  dataOf: (path: string) => ItemData | undefined,
  today: Date,
): PinnedEntry<T>[] {
  const day = dayKey(today);
  const seen = new Set<string>();
  const entries: PinnedEntry<T>[] = [];
  for (const pin of pins) {
    const key = itemKey(pin.filePath, pin.id);
    if (seen.has(key) || (pin.snoozedUntil !== undefined && pin.snoozedUntil > day)) continue;
    seen.add(key);
    const item = (dataOf(pin.filePath)?.[list] as T[] | undefined)?.find((candidate) => candidate.id === pin.id);
    if (item && !item.deleted) entries.push({ key, path: pin.filePath, item });
  }
  return entries;
}

export function withoutPin<P extends PinRef>(pins: readonly P[], path: string, id: string): P[] {
  return pins.filter((pin) => pin.filePath !== path || pin.id !== id);
}

export function withSnooze<P extends PinRef>(pins: readonly P[], path: string, id: string, today: Date, days: number): P[] {
  return pins.map((pin) => (pin.filePath === path && pin.id === id ? { ...pin, snoozedUntil: snoozedUntil(today, days) } : pin));
}

/** Pins the item, or unpins it when it is pinned. */
export function togglePin(pins: readonly PinRef[], path: string, id: string): PinRef[] {
  return pins.some((pin) => pin.filePath === path && pin.id === id) ? withoutPin(pins, path, id) : [...pins, { id, filePath: path }];
}
