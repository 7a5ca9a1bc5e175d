// A grip on every header cell that drags its column to another place, with a
// drop line between the header cells while dragging.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { columnTarget, moveColumnAt, slotAt } from "./columnMoves";

export const COLUMN_GRIP_TITLE = "Drag to move this column (Ctrl+Alt+← / Ctrl+Alt+→)";

const gripsKey = new PluginKey<DecorationSet>("tableColumnGrips");

function grips(doc: ProseMirrorNode): DecorationSet {
  const decorations: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (node.type.name !== "table") return true;
    const first = node.firstChild;
    if (!first || first.childCount < 2) return false;
    let cellPos = pos + 2;
    first.forEach((cell, _, column) => {
      decorations.push(
        Decoration.widget(cellPos + 1, (view) => gripElement(view, pos, column), {
          side: -1,
          ignoreSelection: true,
          stopEvent: () => true,
          key: `grip-${pos}-${column}`,
        }),
      );
      cellPos += cell.nodeSize;
    });
    return false;
  });
  return DecorationSet.create(doc, decorations);
}

function gripElement(view: EditorView, tablePos: number, column: number): HTMLElement {
  const grip = document.createElement("span");
  grip.className = "table-column-grip";
  grip.contentEditable = "false";
  grip.title = COLUMN_GRIP_TITLE;
  grip.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !view.editable) return;
    event.preventDefault();
    startColumnDrag(view, tablePos, column);
  });
  return grip;
}

function startColumnDrag(view: EditorView, tablePos: number, column: number): void {
  const node = view.state.doc.nodeAt(tablePos);
  const drawn = view.nodeDOM(tablePos);
  if (!node || !(drawn instanceof HTMLTableElement)) return;
  const headerCells = Array.from(drawn.rows[0]?.cells ?? []);
  headerCells[column]?.classList.add("table-cell--moving");
  const line = document.body.appendChild(document.createElement("div"));
  line.className = "table-column-drop-line";
  line.hidden = true;
  let target: number | null = null;

  const end = (drop: boolean) => {
    window.removeEventListener("mousemove", move);
    window.removeEventListener("mouseup", up);
    window.removeEventListener("keydown", key, true);
    window.removeEventListener("blur", cancel);
    window.removeEventListener("pointercancel", cancel);
    headerCells[column]?.classList.remove("table-cell--moving");
    line.remove();
    // A change of the table while dragging cancels the move.
    if (!drop || target === null || view.state.doc.nodeAt(tablePos) !== node) return;
    const tr = view.state.tr;
    if (moveColumnAt(tr, tablePos, column, target)) view.dispatch(tr);
    view.focus();
  };
  const move = (event: MouseEvent) => {
    const boxes = headerCells.map((cell) => cell.getBoundingClientRect());
    const slot = slotAt(event.clientX, boxes);
    target = columnTarget(column, slot);
    line.hidden = target === null;
    if (target === null) return;
    const table = drawn.getBoundingClientRect();
    line.style.left = `${slot < boxes.length ? boxes[slot]!.left : boxes[boxes.length - 1]!.right}px`;
    line.style.top = `${table.top}px`;
    line.style.height = `${table.height}px`;
  };
  const up = () => end(true);
  const cancel = () => end(false);
  const key = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    cancel();
  };
  window.addEventListener("mousemove", move);
  window.addEventListener("mouseup", up);
  window.addEventListener("keydown", key, true);
  window.addEventListener("blur", cancel);
  window.addEventListener("pointercancel", cancel);
}

export function columnGrips(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: gripsKey,
    state: {
      init: (_, state) => grips(state.doc),
      apply: (tr, set) => (tr.docChanged ? grips(tr.doc) : set),
    },
    props: { decorations: (state) => gripsKey.getState(state) },
  });
}
