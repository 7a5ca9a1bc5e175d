// The window-wide half of dragging a row: pointer moves find the folder or
// list under the pointer, the release drops the document there, and
// Escape (taken before any other handler) or a cancelled pointer ends the drag.
import { useEffect } from "react";
import { dropIndex } from "../../model/sidebarLists";
import type { DropTarget, TreeDrag } from "../../stores/sidebar";
import { useCell } from "./useCell";

/** Where the drop line goes among a list's rows: by their vertical middles. */
function indexAmong(rows: Iterable<Element>, y: number): number {
  const middles = [...rows].map((row) => {
    const box = row.getBoundingClientRect();
    return box.top + box.height / 2;
  });
  return dropIndex(middles, y);
}

function targetUnder(x: number, y: number): DropTarget | null {
  const element = document.elementFromPoint(x, y);
  const folder = element?.closest<HTMLElement>("[data-tree-drop-folder]")?.dataset.treeDropFolder;
  if (folder !== undefined) return { kind: "folder", path: folder };
  const next = element?.closest<HTMLElement>("[data-next-drop]");
  if (next) return { kind: "next", index: indexAmong(next.querySelectorAll("[data-next-path]"), y) };
  const list = element?.closest<HTMLElement>("[data-reorder-list]");
  const name = list?.dataset.reorderList;
  if (list && (name === "today" || name === "pinned" || name === "favorites")) {
    return { kind: "reorder", list: name, index: indexAmong(list.querySelectorAll("[data-reorder-row]"), y) };
  }
  return null;
}

export function useTreeDrag(drag: TreeDrag, onDrop: (path: string, target: DropTarget) => void): void {
  const pressed = useCell(drag.state).path !== null;
  useEffect(() => {
    if (!pressed) return;
    let cleared = false;
    const onMove = (event: PointerEvent) => {
      // A release this page never saw (outside the window) ends the press.
      if ((event.buttons & 1) === 0) {
        drag.cancel();
        return;
      }
      if (!drag.move({ x: event.clientX, y: event.clientY }, targetUnder(event.clientX, event.clientY))) return;
      event.preventDefault();
      if (!cleared) window.getSelection()?.removeAllRanges();
      cleared = true;
    };
    const onUp = () => {
      const release = drag.release();
      if (release.kind === "drop") onDrop(release.path, release.target);
    };
    const onCancel = () => drag.cancel();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !drag.cancel()) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onCancel);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [pressed, drag, onDrop]);
}
