// Where a side-panel task released over the board lands: the column under the
// pointer, before the first card whose middle lies below it (null: at the end).
import { dropTargetAt } from "../../ui";

export interface BoardDropPlace {
  boardId: string;
  columnId: string;
  /** The index in the column's full card list, or null for its end. */
  index: number | null;
}

export function boardDropAt(point: { x: number; y: number }): BoardDropPlace | null {
  const column = dropTargetAt(point.x, point.y)?.closest<HTMLElement>("[data-board-column]");
  const boardId = column?.dataset.boardId;
  const columnId = column?.dataset.boardColumn;
  if (!column || !boardId || !columnId) return null;
  const cards = Array.from(column.querySelectorAll<HTMLElement>("[data-board-cards] > [data-raw-index]"));
  const below = cards.find((card) => {
    const box = card.getBoundingClientRect();
    return box.top + box.height / 2 > point.y;
  });
  return { boardId, columnId, index: below ? Number(below.dataset.rawIndex) : null };
}
