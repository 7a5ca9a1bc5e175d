// A grip on every header cell that drags its column to another place, with a
// drop line between the header cells while dragging.
import type { Node as ProseMirrorNode } from "@tiptap/pm/model";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { displayCombination } from "../../../stores/shortcuts";
import { redrawChanged } from "../changedBlocks";
import { columnTarget, moveColumnAt, slotAt } from "./columnMoves";

export const COLUMN_GRIP_TITLE = `Drag to move this column (${displayCombination("Alt+Cmd+Left")} / ${displayCombination("Alt+Cmd+Right")})`;

const gripsKey = new PluginKey<DecorationSet>("tableColumnGrips");

/** The grips of the tables between two positions. */
function grips(doc: ProseMirrorNode, from: number, to: number): Decoration[] {
  const decorations: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name !== "table") return !node.isTextblock;
    const first = node.firstChild;
    if (!first || first.childCount < 2) return false;
    let cellPos = pos + 2;
    first.forEach((cell, _, column) => {
      decorations.push(
        Decoration.widget(cellPos + 1, (view, getPos) => gripElement(view, getPos, column), {
          side: -1,
          ignoreSelection: true,
          stopEvent: () => true,
          key: `grip-${column}`,
        }),
      );
      cellPos += cell.nodeSize;
    });
    return false;
  });
  return decorations;
}

/** The table a grip sits in, found when it is pressed: edits before the table move it. */
function tableAround(view: EditorView, at: number | undefined): number | null {
  if (at === undefined) return null;
  const $at = view.state.doc.resolve(at);
  for (let depth = $at.depth; depth > 0; depth--) if ($at.node(depth).type.name === "table") return $at.before(depth);
  return null;
}

function gripElement(view: EditorView, getPos: () => number | undefined, column: number): HTMLElement {
  const grip = document.createElement("span");
  grip.className = "table-column-grip";
  grip.contentEditable = "false";
  grip.title = COLUMN_GRIP_TITLE;
  grip.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !view.editable) return;
    event.preventDefault();
    const tablePos = tableAround(view, getPos());
    if (tablePos !== null) startColumnDrag(view, tablePos, column);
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
      init: (_, state) => DecorationSet.create(state.doc, grips(state.doc, 0, state.doc.content.size)),
      apply: (tr, set) => redrawChanged(set, tr, grips),
    },
    props: { decorations: (state) => gripsKey.getState(state) },
  });
}
