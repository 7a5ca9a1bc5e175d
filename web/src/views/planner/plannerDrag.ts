// Where a dragged planner item would land: the day under the pointer and the
// slot among that day's shown items of the same kind, as a full-list index.
import type { WeekdayName } from "../../model/appState/types";
import { slotAt } from "../../ui";
import { plannerRawInsertIndex } from "./plannerDays";

export type PlannerItemKind = "file" | "task" | "column";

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
  const element = document.elementFromPoint(x, y);
  const column = element?.closest<HTMLElement>("[data-planner-day]");
  if (!column) return null;
  const list = column.querySelector<HTMLElement>(`[data-planner-list="${kind}"]`);
  const items = list ? Array.from(list.querySelectorAll<HTMLElement>(":scope > [data-raw-index]")) : [];
  const slot = slotAt(items, y);
  const rawIndices = items.map((item) => Number(item.dataset.rawIndex));
  const fullLength = Number(list?.dataset.fullLength ?? items.length);
  return {
    week: Number(column.dataset.week ?? 0),
    day: column.dataset.plannerDay as WeekdayName,
    index: plannerRawInsertIndex(rawIndices, slot, fullLength),
    slot,
  };
}
