// The arrow keys and Enter in the planner zone: Left and Right step through
// the days of the first row (past either end, to the week or the three days
// before or after), Up and Down through the selected day's items, and Enter
// presses the selected item.
import type { WeekdayName } from "../../model/appState/types";
import type { StateCell } from "../../stores/activation";
import { plannerDayItems, pressPlannerItem } from "../../views/planner";
import type { PlannerKeys, ZoneKey } from "../navigation";

export interface PlannerSelection {
  selectedDay: WeekdayName | null;
  /** -1 while no item of the day is selected. */
  selectedItemIdx: number;
}

export interface PlannerKeyDeps {
  selection: StateCell<PlannerSelection>;
  /** The days of the first row as they are shown now. */
  days(): WeekdayName[];
  /** Today's day while the first row shows it. */
  todayShown(): WeekdayName | null;
  /** Shows the row before or after (a week, or three days in the three-day view). */
  turn(step: -1 | 1): void;
  /** Where the days are drawn. */
  root(): ParentNode;
}

/** The day before or after the current one, or the row to turn to past either end. */
export function steppedDay(days: readonly WeekdayName[], current: WeekdayName, step: -1 | 1): { day: WeekdayName } | { turn: -1 | 1 } {
  const next = days.indexOf(current) + step;
  return next >= 0 && next < days.length ? { day: days[next]! } : { turn: step };
}

/** The item before or after the current one, clamped; from none, the first or the last. */
export function steppedItem(count: number, current: number, step: -1 | 1): number {
  if (count === 0) return -1;
  if (current < 0 || current >= count) return step === 1 ? 0 : count - 1;
  return Math.min(count - 1, Math.max(0, current + step));
}

export function createPlannerKeys(deps: PlannerKeyDeps): PlannerKeys {
  const select = (selectedDay: WeekdayName | null, selectedItemIdx = -1) => deps.selection.update(() => ({ selectedDay, selectedItemIdx }));
  /** The selected day while it is shown; else today, or the first day, is selected. */
  const current = (): WeekdayName | null => {
    const { selectedDay } = deps.selection.get();
    const days = deps.days();
    if (selectedDay !== null && days.includes(selectedDay)) return selectedDay;
    const entry = deps.todayShown() ?? days[0] ?? null;
    select(entry);
    return null;
  };
  const stepDay = (step: -1 | 1) => {
    const day = current();
    if (day === null) return;
    const next = steppedDay(deps.days(), day, step);
    if ("day" in next) return select(next.day);
    deps.turn(next.turn);
    const days = deps.days();
    select((next.turn === -1 ? days.at(-1) : days[0]) ?? null);
  };
  const stepItem = (step: -1 | 1) => {
    const day = current() ?? deps.selection.get().selectedDay;
    if (day === null) return;
    const count = plannerDayItems(deps.root(), day).length;
    select(day, steppedItem(count, deps.selection.get().selectedItemIdx, step));
  };
  return {
    enter: () => void current(),
    key(key: ZoneKey): boolean {
      switch (key) {
        case "ArrowLeft":
        case "ArrowRight":
          stepDay(key === "ArrowLeft" ? -1 : 1);
          return true;
        case "ArrowUp":
        case "ArrowDown":
          stepItem(key === "ArrowUp" ? -1 : 1);
          return true;
        case "Enter": {
          const { selectedDay, selectedItemIdx } = deps.selection.get();
          const item = selectedDay === null || selectedItemIdx < 0 ? undefined : plannerDayItems(deps.root(), selectedDay)[selectedItemIdx];
          if (!item) return false;
          pressPlannerItem(item);
          return true;
        }
      }
    },
  };
}
