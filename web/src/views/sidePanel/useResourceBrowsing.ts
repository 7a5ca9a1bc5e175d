// While a resource's connected note is open: the arrow keys outside the note
// move to the previous or next resource the panel draws (wrapping), and Escape
// inside the panel closes the note.
import { useEffect, type RefObject } from "react";

export interface ResourceBrowsing {
  /** The resource whose note is open; null when none is. */
  openId: string | null;
  panel: RefObject<HTMLElement | null>;
  onBrowse: (resourceId: string) => void;
  onClose: () => void;
}

const DRAWN_RESOURCES = '.side-panel-area[data-area="resources"] [data-item-id]';

export function useResourceBrowsing({ openId, panel, onBrowse, onClose }: ResourceBrowsing): void {
  useEffect(() => {
    if (openId === null) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const target = event.target as Element | null;
      if (event.key === "Escape" && target && panel.current?.contains(target)) {
        event.preventDefault();
        onClose();
        return;
      }
      if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return;
      if (target?.closest("input, textarea, select, [contenteditable=true]")) return;
      const ids = panel.current ? Array.from(panel.current.querySelectorAll<HTMLElement>(DRAWN_RESOURCES), (row) => row.dataset.itemId!) : [];
      if (ids.length === 0) return;
      const at = ids.indexOf(openId);
      const step = event.key === "ArrowDown" ? 1 : -1;
      event.preventDefault();
      onBrowse(ids[at < 0 ? (step > 0 ? 0 : ids.length - 1) : (at + step + ids.length) % ids.length]!);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
}
