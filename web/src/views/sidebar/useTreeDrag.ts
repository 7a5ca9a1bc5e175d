// The window-wide half of dragging a tree row: pointer moves find the folder
// under the pointer, the release moves the document, and Escape (taken
// before any other handler) or a cancelled pointer ends the drag.
import { useEffect } from "react";
import type { TreeDrag } from "../../stores/sidebar";
import { useCell } from "./useCell";

function folderUnder(x: number, y: number): string | null {
  const element = document.elementFromPoint(x, y);
  return element?.closest<HTMLElement>("[data-tree-drop-folder]")?.dataset.treeDropFolder ?? null;
}

export function useTreeDrag(drag: TreeDrag, onDrop: (path: string, folder: string) => void): void {
  const pressed = useCell(drag.state).path !== null;
  useEffect(() => {
    if (!pressed) return;
    let cleared = false;
    const onMove = (event: PointerEvent) => {
      if (!drag.move({ x: event.clientX, y: event.clientY }, folderUnder(event.clientX, event.clientY))) return;
      event.preventDefault();
      if (!cleared) window.getSelection()?.removeAllRanges();
      cleared = true;
    };
    const onUp = () => {
      const release = drag.release();
      if (release.kind === "drop") onDrop(release.path, release.folder);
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
