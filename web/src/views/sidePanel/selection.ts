// Picking several items of one area: Control (Command) toggles one, Shift takes
// the range in screen order from the last clicked item, both add that range.
import type { PanelArea } from "../../model/sidebar";
import type { SelectClick } from "./AreaItems";

export interface PanelSelection {
  area: PanelArea;
  ids: string[];
}

export interface ClickedItem {
  area: PanelArea;
  id: string;
}

/** The selection after a click; a plain click, or one in another area, starts over. */
export function clickSelection(current: PanelSelection | null, last: ClickedItem | null, clicked: ClickedItem, how: SelectClick, screenOrder: readonly string[]): PanelSelection | null {
  if (how === "plain") return null;
  const own = current?.area === clicked.area ? current.ids : [];
  let ids: string[];
  if (how === "toggle") ids = own.includes(clicked.id) ? own.filter((id) => id !== clicked.id) : [...own, clicked.id];
  else {
    const from = screenOrder.indexOf(last?.area === clicked.area ? last.id : clicked.id);
    const to = screenOrder.indexOf(clicked.id);
    const range = from < 0 || to < 0 ? [clicked.id] : screenOrder.slice(Math.min(from, to), Math.max(from, to) + 1);
    ids = how === "addRange" ? [...own, ...range.filter((id) => !own.includes(id))] : range;
  }
  return ids.length > 0 ? { area: clicked.area, ids } : null;
}

/** The click a range is counted from: a Shift-click keeps the one before it. */
export const lastClicked = (last: ClickedItem | null, clicked: ClickedItem, how: SelectClick): ClickedItem =>
  (how === "range" || how === "addRange") && last?.area === clicked.area ? last : clicked;
