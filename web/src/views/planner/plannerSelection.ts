// The keyboard selection's view of the days: a day's items in the order they
// are shown (above the hour grid, in it, below it), counted the same way by
// the view that marks the selected item and by the host that moves it.

/** Marks an item the selection counts; `PRESS_ATTRIBUTE` marks the part of it that a press clicks. */
export const ITEM_ATTRIBUTE = "data-planner-item";
export const PRESS_ATTRIBUTE = "data-planner-press";
const SELECTED_ATTRIBUTE = "data-selected";

/** The items of a day of the first row (the week, or the three days, that the keys move through). */
export function plannerDayItems(root: ParentNode, day: string): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(`[data-first-row][data-planner-day="${day}"]`)].flatMap((part) => [
    ...part.querySelectorAll<HTMLElement>(`[${ITEM_ATTRIBUTE}]`),
  ]);
}

/** Presses an item as a click on it would. */
export function pressPlannerItem(item: HTMLElement): void {
  (item.querySelector<HTMLElement>(`[${PRESS_ATTRIBUTE}]`) ?? item).click();
}

/** Marks the selected item (and only it); answers it so that it can be scrolled to. */
export function markSelectedItem(root: ParentNode, day: string | null, index: number): HTMLElement | null {
  for (const marked of root.querySelectorAll(`[${SELECTED_ATTRIBUTE}]`)) marked.removeAttribute(SELECTED_ATTRIBUTE);
  const item = day === null || index < 0 ? undefined : plannerDayItems(root, day)[index];
  item?.setAttribute(SELECTED_ATTRIBUTE, "true");
  return item ?? null;
}
