// Where a dragged planner item would land: the day under the pointer and the
// slot among that day's shown items of the same kind, as a full-list index.
import type { WeekdayName } from "../../model/appState/types";
import { dropTargetAt, slotAt } from "../../ui";
import { plannerRawInsertIndex } from "./plannerDays";
import { minuteAt } from "./eventTimes";

export type PlannerItemKind = "file" | "task" | "column" | "event";

export interface PlannerDropTarget {
  week: number;
  day: WeekdayName;
  /** Index in the day's full list of that kind. */
  index: number;
  /** The shown slot, for the drop indicator. */
  slot: number;
}

/** Reads the target from the day column under a point; null outside the days. */
export function plannerDropTargetAt(x: number, y: number, kind: PlannerItemKind): PlannerDropTarget | null {
  const element = dropTargetAt(x, y);
  const column = element?.closest<HTMLElement>("[data-planner-day]");
  if (!column) return null;
  // Beside the hour grid a day is split in parts; the list may sit in another part than the pointer.
  const list = document.querySelector<HTMLElement>(
    `[data-planner-day="${column.dataset.plannerDay}"][data-planner-week="${column.dataset.plannerWeek ?? 0}"] [data-planner-list="${kind}"]`,
  );
  const items = list ? Array.from(list.querySelectorAll<HTMLElement>(":scope > [data-raw-index]")) : [];
  const slot = slotAt(items, y);
  const rawIndices = items.map((item) => Number(item.dataset.rawIndex));
  const fullLength = Number(list?.dataset.fullLength ?? items.length);
  return {
    week: Number(column.dataset.plannerWeek ?? 0),
    day: column.dataset.plannerDay as WeekdayName,
    index: plannerRawInsertIndex(rawIndices, slot, fullLength),
    slot,
  };
}

export interface EventDropTarget {
  week: number;
  day: WeekdayName;
  iso: string;
  /** The minute of the day under the pointer in the hour grid, rounded to 15; null elsewhere. */
  minute: number | null;
}

/** Where a dragged event would land: the day under a point and, over the hour grid, the time. */
export function eventDropTargetAt(x: number, y: number): EventDropTarget | null {
  const cell = dropTargetAt(x, y)?.closest<HTMLElement>("[data-planner-day]");
  if (!cell?.dataset.iso) return null;
  const grid = cell.dataset.hourGrid
    ? { first: Number(cell.dataset.firstHour), last: Number(cell.dataset.lastHour), row: Number(cell.dataset.rowPx) }
    : null;
  return {
    week: Number(cell.dataset.plannerWeek ?? 0),
    day: cell.dataset.plannerDay as WeekdayName,
    iso: cell.dataset.iso,
    minute: grid ? minuteAt(y - cell.getBoundingClientRect().top, grid) : null,
  };
}
