// Moving a table column: by its grip (to a slot between header cells) or by
// keys (one place), with the caret kept in the moved column.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { TableMap, cellAround } from "@tiptap/pm/tables";

/** Where a column dropped on `slot` (0 … columns) lands; null for its own place or the one right after it. */
export function columnTarget(column: number, slot: number): number | null {
  if (slot === column || slot === column + 1) return null;
  return slot > column ? slot - 1 : slot;
}

/** The slot in front of the first header cell whose middle lies right of `x`, else after the last. */
export function slotAt(x: number, headers: readonly { left: number; right: number }[]): number {
  const index = headers.findIndex((cell) => (cell.left + cell.right) / 2 > x);
  return index === -1 ? headers.length : index;
}

/** Only tables of single cells can move their columns as whole columns. */
function isGrid(table: ProseMirrorNode): boolean {
  let grid = true;
  table.forEach((row) => row.forEach((cell) => (grid &&= cell.attrs.colspan === 1 && cell.attrs.rowspan === 1)));
  const map = TableMap.get(table);
  return grid && !map.problems && map.map.length === map.width * map.height;
}

/** The table with column `from` moved to index `to`, or null when it cannot move. */
export function tableWithColumnMoved(table: ProseMirrorNode, from: number, to: number): ProseMirrorNode | null {
  const width = TableMap.get(table).width;
  if (from === to || from < 0 || to < 0 || from >= width || to >= width || !isGrid(table)) return null;
  const rows: ProseMirrorNode[] = [];
  table.forEach((row) => {
    const cells: ProseMirrorNode[] = [];
    row.forEach((cell) => cells.push(cell));
    const [moved] = cells.splice(from, 1);
    cells.splice(to, 0, moved!);
    rows.push(row.type.create(row.attrs, cells));
  });
  return table.type.create(table.attrs, rows);
}

/** Replaces the table at `pos` with column `from` at `to`; false when nothing moves. */
export function moveColumnAt(tr: Transaction, pos: number, from: number, to: number): boolean {
  const table = tr.doc.nodeAt(pos);
  if (!table || table.type.name !== "table") return false;
  const moved = tableWithColumnMoved(table, from, to);
  if (!moved) return false;
  tr.replaceWith(pos, pos + table.nodeSize, moved);
  return true;
}

/** Moves the caret's column one place left or right, keeping the caret in the same cell text. */
export function moveCaretColumn(state: EditorState, dispatch: ((tr: Transaction) => void) | undefined, direction: -1 | 1): boolean {
  const { $head } = state.selection;
  const $cell = cellAround($head);
  if (!$cell) return false;
  const table = $cell.node(-1);
  const tableStart = $cell.start(-1);
  const map = TableMap.get(table);
  const rect = map.findCell($cell.pos - tableStart);
  const to = rect.left + direction;
  if (to < 0 || to >= map.width) return true; // at the edge: the keys do nothing
  const offset = $head.pos - $cell.pos;
  const tr = state.tr;
  if (!moveColumnAt(tr, tableStart - 1, rect.left, to)) return false;
  const movedTable = tr.doc.nodeAt(tableStart - 1)!;
  const cellPos = tableStart + TableMap.get(movedTable).positionAt(rect.top, to, movedTable);
  const caret = Math.min(cellPos + offset, cellPos + movedTable.nodeAt(cellPos - tableStart)!.nodeSize - 1);
  tr.setSelection(TextSelection.near(tr.doc.resolve(caret)));
  dispatch?.(tr.scrollIntoView());
  return true;
}
