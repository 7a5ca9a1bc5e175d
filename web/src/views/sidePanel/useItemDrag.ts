// Dragging an item within its area's list: past a threshold, the drop place
// follows the pointer; Escape or a cancelled pointer ends it without a change.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { dragStarted, dropIndexByMiddle, type DragSubject } from "../../model/sidebar";
import { followPointer, swallowNextClick } from "../../ui";

export interface ItemDragState {
  id: string;
  index: number;
}

const DRAGGING_CLASS = "side-panel-item-dragging";

/** `onMove`: where the pointer is while the drag runs, and null once it ends. */
export function useItemDrag(
  subject: DragSubject,
  list: RefObject<HTMLElement | null>,
  onDrop: (id: string, index: number, cmdHeld: boolean, point: { x: number; y: number }) => void,
  onMove?: (id: string, point: { x: number; y: number } | null) => void,
) {
  const [state, setState] = useState<ItemDragState | null>(null);
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);

  const indexAt = (y: number) => {
    const rows = list.current ? Array.from(list.current.querySelectorAll<HTMLElement>(":scope > [data-item-id]")) : [];
    return dropIndexByMiddle(
      rows.map((row) => {
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2;
      }),
      y,
    );
  };

  const onPointerDown = (id: string) => (event: ReactPointerEvent<HTMLElement>) => {
    if (event.button !== 0 || stop.current || (event.target as Element).closest("button, input, select, textarea, a")) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let dragging = false;
    const end = () => {
      stop.current?.();
      stop.current = null;
      window.removeEventListener("keydown", onKey, true);
      document.body.classList.remove(DRAGGING_CLASS);
      setState(null);
      if (dragging) onMove?.(id, null);
    };
    const onKey = (key: KeyboardEvent) => {
      if (key.key !== "Escape") return;
      key.preventDefault();
      key.stopPropagation();
      end();
    };
    window.addEventListener("keydown", onKey, true);
    const unfollow = followPointer({
      move: (moved) => {
        if (!dragging && !dragStarted(subject, moved.clientX - startX, moved.clientY - startY)) return;
        if (!dragging) document.body.classList.add(DRAGGING_CLASS);
        dragging = true;
        setState({ id, index: indexAt(moved.clientY) });
        onMove?.(id, { x: moved.clientX, y: moved.clientY });
      },
      up: (up) => {
        const dropped = dragging;
        end();
        if (!dropped) return;
        swallowNextClick();
        onDrop(id, indexAt(up.clientY), up.ctrlKey || up.metaKey, { x: up.clientX, y: up.clientY });
      },
      cancel: end,
    });
    stop.current = unfollow;
  };

  return { drag: state, onPointerDown };
}
