// The editor's table features beyond the Markdown: column resizing and moving,
// and new rows that take the header's alignment.
import { Extension } from "@tiptap/core";
import type { Command, Transaction } from "@tiptap/pm/state";
import { TableMap, addRowAfter, addRowBefore, selectedRect } from "@tiptap/pm/tables";
import { borderResize } from "./borderResize";
import { columnGrips } from "./columnGrips";
import { moveCaretColumn } from "./columnMoves";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    tableColumns: {
      /** A row above or below the caret's row, aligned column by column like the first row. */
      addTableRow: (side: "before" | "after") => ReturnType;
    };
  }
}

/** Copies the first row's alignment into row `rowIndex` when both rows are plain single cells. */
function alignRowLikeFirst(tr: Transaction, tablePos: number, rowIndex: number): void {
  const table = tr.doc.nodeAt(tablePos)!;
  const first = table.firstChild!;
  const row = table.maybeChild(rowIndex);
  const single = (node: typeof first) => {
    let all = true;
    node.forEach((cell) => (all &&= cell.attrs.colspan === 1 && cell.attrs.rowspan === 1));
    return all;
  };
  if (!row || !single(first) || !single(row)) return;
  const map = TableMap.get(table);
  row.forEach((cell, _, column) => {
    const align = first.maybeChild(column)?.attrs.align ?? null;
    if (cell.attrs.align === align) return;
    tr.setNodeMarkup(tablePos + 1 + map.positionAt(rowIndex, column, table), undefined, { ...cell.attrs, align });
  });
}

function addRowAligned(side: "before" | "after"): Command {
  return (state, dispatch) => {
    const add = side === "before" ? addRowBefore : addRowAfter;
    if (!dispatch) return add(state);
    const rect = selectedRect(state);
    return add(state, (tr) => {
      alignRowLikeFirst(tr, rect.tableStart - 1, side === "before" ? rect.top : rect.bottom);
      dispatch(tr);
    });
  };
}

export const TableColumns = Extension.create({
  name: "tableColumns",

  addCommands() {
    return { addTableRow: (side) => ({ state, dispatch }) => addRowAligned(side)(state, dispatch) };
  },

  addKeyboardShortcuts() {
    const move = (direction: -1 | 1) => () => {
      if (!this.editor.isEditable) return false;
      return moveCaretColumn(this.editor.state, (tr) => this.editor.view.dispatch(tr), direction);
    };
    return { "Mod-Alt-ArrowLeft": move(-1), "Mod-Alt-ArrowRight": move(1) };
  },

  addProseMirrorPlugins() {
    return [borderResize(), columnGrips()];
  },
});
