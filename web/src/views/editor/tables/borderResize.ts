// Resizing columns with the pointer: a border between two columns is picked
// within 5 px of a cell edge, dragged with both neighbours keeping their
// combined width, and stored as one change on release.
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { TableMap, cellAround } from "@tiptap/pm/tables";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { MIN_COLUMN_PX, setTableWidths, tableColumnWidths } from "./tableWidths";
import { paintColumns } from "./tableView";

export const BORDER_REACH_PX = 5;

/** A border inside a table: `boundary` columns lie left of it. */
export type TableBorder = { tablePos: number; boundary: number };

export const borderKey = new PluginKey<TableBorder | null>("tableBorder");

/** Widths after dragging the border right of column `boundary - 1` by `dx`; the pair keeps its sum. */
export function dragWidths(start: readonly number[], boundary: number, dx: number): number[] {
  const left = boundary - 1;
  const total = start[left]! + start[boundary]!;
  const least = Math.min(MIN_COLUMN_PX, total / 2);
  const width = Math.min(Math.max(start[left]! + dx, least), total - least);
  const next = [...start];
  next[left] = width;
  next[boundary] = total - width;
  return next;
}

/** The border under the pointer, unless it is the table's outer edge. */
function borderAt(view: EditorView, event: MouseEvent): TableBorder | null {
  const cell = (event.target as Element | null)?.closest?.("td, th");
  if (!cell || !view.dom.contains(cell)) return null;
  const box = cell.getBoundingClientRect();
  const side = event.clientX >= box.right - BORDER_REACH_PX ? "right" : event.clientX <= box.left + BORDER_REACH_PX ? "left" : null;
  if (!side) return null;
  const $cell = cellAround(view.state.doc.resolve(view.posAtDOM(cell, 0)));
  if (!$cell) return null;
  const table = $cell.node(-1);
  const map = TableMap.get(table);
  const rect = map.findCell($cell.pos - $cell.start(-1));
  const boundary = side === "right" ? rect.right : rect.left;
  return boundary > 0 && boundary < map.width ? { tablePos: $cell.start(-1) - 1, boundary } : null;
}

function sameBorder(a: TableBorder | null, b: TableBorder | null): boolean {
  return a === b || (!!a && !!b && a.tablePos === b.tablePos && a.boundary === b.boundary);
}

function handleDecorations(state: EditorState, border: TableBorder): DecorationSet {
  const table = state.doc.nodeAt(border.tablePos)!;
  const map = TableMap.get(table);
  const start = border.tablePos + 1;
  const decorations: Decoration[] = [];
  const seen = new Set<number>();
  for (const cellPos of map.map) {
    if (seen.has(cellPos)) continue;
    seen.add(cellPos);
    if (map.findCell(cellPos).right !== border.boundary) continue;
    const cell = table.nodeAt(cellPos)!;
    decorations.push(Decoration.node(start + cellPos, start + cellPos + cell.nodeSize, { class: "table-cell--border" }));
  }
  return DecorationSet.create(state.doc, decorations);
}

/** Starting widths: the drawn widths of the first row, a spanning cell divided evenly. */
function drawnWidths(table: HTMLTableElement): number[] {
  const widths: number[] = [];
  for (const cell of Array.from(table.rows[0]?.cells ?? [])) {
    const span = Math.max(1, cell.colSpan);
    for (let i = 0; i < span; i++) widths.push(cell.getBoundingClientRect().width / span);
  }
  return widths;
}

function startDrag(view: EditorView, border: TableBorder, event: MouseEvent): void {
  const node = view.state.doc.nodeAt(border.tablePos)!;
  const drawn = view.nodeDOM(border.tablePos);
  if (!(drawn instanceof HTMLTableElement)) return;
  const start = drawnWidths(drawn);
  if (start.length <= border.boundary) return;
  let current = start;
  const end = (store: boolean) => {
    window.removeEventListener("mousemove", move);
    window.removeEventListener("mouseup", up);
    window.removeEventListener("keydown", key, true);
    window.removeEventListener("blur", cancel);
    const moved = current.some((width, index) => Math.abs(width - start[index]!) >= 1);
    const unchanged = view.state.doc.nodeAt(border.tablePos) === node;
    if (store && moved && unchanged) {
      const tr = view.state.tr;
      if (setTableWidths(tr, border.tablePos, current.map(Math.round))) return void view.dispatch(tr);
    }
    paintColumns(drawn, tableColumnWidths(view.state.doc.nodeAt(border.tablePos) ?? node));
  };
  const move = (next: MouseEvent) => {
    current = dragWidths(start, border.boundary, next.clientX - event.clientX);
    paintColumns(drawn, current);
  };
  const up = () => end(true);
  const cancel = () => end(false);
  const key = (next: KeyboardEvent) => {
    if (next.key !== "Escape") return;
    next.preventDefault();
    next.stopPropagation();
    cancel();
  };
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", up);
  window.addEventListener("keydown", key, true);
  window.addEventListener("blur", cancel);
}

export function borderResize(): Plugin<TableBorder | null> {
  return new Plugin<TableBorder | null>({
    key: borderKey,
    state: {
      init: () => null,
      apply(tr, border) {
        const meta = tr.getMeta(borderKey) as TableBorder | null | undefined;
        if (meta !== undefined) return meta;
        if (!border || !tr.docChanged) return border;
        // The border follows the document and goes with its table.
        const tablePos = tr.mapping.map(border.tablePos, 1);
        const table = tr.doc.nodeAt(tablePos);
        if (!table || table.type.name !== "table" || TableMap.get(table).width <= border.boundary) return null;
        return { tablePos, boundary: border.boundary };
      },
    },
    props: {
      decorations: (state) => {
        const border = borderKey.getState(state);
        return border ? handleDecorations(state, border) : null;
      },
      attributes: (state): Record<string, string> => (borderKey.getState(state) ? { class: "table-resize-cursor" } : {}),
      handleDOMEvents: {
        mousemove(view, event) {
          if (!view.editable || event.buttons) return false;
          const border = borderAt(view, event);
          if (!sameBorder(border, borderKey.getState(view.state) ?? null)) view.dispatch(view.state.tr.setMeta(borderKey, border));
          return false;
        },
        mouseleave(view) {
          if (borderKey.getState(view.state)) view.dispatch(view.state.tr.setMeta(borderKey, null));
          return false;
        },
        mousedown(view, event) {
          const border = borderKey.getState(view.state);
          if (!view.editable || !border || event.button !== 0 || !sameBorder(border, borderAt(view, event))) return false;
          event.preventDefault();
          startDrag(view, border, event);
          return true;
        },
        dblclick(view, event) {
          const border = borderKey.getState(view.state);
          if (!view.editable || !border || !sameBorder(border, borderAt(view, event))) return false;
          event.preventDefault();
          const tr = view.state.tr;
          const columns = TableMap.get(view.state.doc.nodeAt(border.tablePos)!).width;
          if (setTableWidths(tr, border.tablePos, Array<null>(columns).fill(null))) view.dispatch(tr);
          return true;
        },
      },
    },
  });
}
