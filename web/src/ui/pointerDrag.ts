// A press that becomes a drag once the pointer has moved far enough: a ghost
// with the item's label follows the pointer, moves are handled once per
// animation frame, and Escape or a cancelled pointer ends it without a drop.
import { createFrameScheduler } from "./frameScheduler";
import { followPointer, swallowNextClick } from "./dragSupport";

export interface PointerDragPoint {
  x: number;
  y: number;
  /** Copy: Control (or Command) held. */
  copy: boolean;
}

export interface PointerDragOptions {
  /** Pixels the pointer must travel before the press becomes a drag. */
  threshold: number;
  label: string;
  /** Whether the ghost shows a "+" badge while copying. */
  canCopy?: boolean;
  onStart?(): void;
  onMove(point: PointerDragPoint): void;
  onDrop(point: PointerDragPoint): void;
  /** The drag ended without a drop (also called after a drop, to clear feedback). */
  onEnd(): void;
  /** A release before the threshold: a click. */
  onClick?(): void;
}

export const DRAG_GHOST_CLASS = "pointer-drag-ghost";

function makeGhost(label: string): HTMLElement {
  const ghost = document.createElement("div");
  ghost.className = DRAG_GHOST_CLASS;
  ghost.textContent = label;
  ghost.setAttribute("aria-hidden", "true");
  document.body.appendChild(ghost);
  return ghost;
}

/** Starts following a press; returns the function that abandons it. */
export function startPointerDrag(press: { clientX: number; clientY: number }, options: PointerDragOptions): () => void {
  const startX = press.clientX;
  const startY = press.clientY;
  let ghost: HTMLElement | null = null;
  let stop: (() => void) | null = null;
  const frames = createFrameScheduler<PointerDragPoint>((point) => options.onMove(point));
  const pointOf = (event: PointerEvent | MouseEvent): PointerDragPoint => ({ x: event.clientX, y: event.clientY, copy: event.ctrlKey || event.metaKey });
  const finish = () => {
    frames.cancel();
    stop?.();
    stop = null;
    window.removeEventListener("keydown", onKey, true);
    ghost?.remove();
    ghost = null;
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape" || !ghost) return;
    event.preventDefault();
    event.stopPropagation();
    finish();
    options.onEnd();
  };
  window.addEventListener("keydown", onKey, true);
  stop = followPointer({
    move: (event) => {
      if (!ghost) {
        if (Math.hypot(event.clientX - startX, event.clientY - startY) < options.threshold) return;
        window.getSelection()?.removeAllRanges();
        ghost = makeGhost(options.label);
        options.onStart?.();
      }
      const point = pointOf(event);
      ghost.style.transform = `translate(${point.x + 12}px, ${point.y + 8}px)`;
      ghost.dataset.copy = options.canCopy && point.copy ? "true" : "false";
      frames.schedule(point);
    },
    up: (event) => {
      const dragged = ghost !== null;
      finish();
      if (!dragged) {
        options.onClick?.();
        return;
      }
      swallowNextClick();
      options.onDrop(pointOf(event));
      options.onEnd();
    },
    cancel: () => {
      const dragged = ghost !== null;
      finish();
      if (dragged) options.onEnd();
    },
  });
  return () => {
    finish();
  };
}

/** The slot in front of the first item whose vertical middle lies below the pointer; the count past the last. */
export function slotAt(items: readonly Element[], y: number): number {
  const at = items.findIndex((item) => {
    const box = item.getBoundingClientRect();
    return box.top + box.height / 2 > y;
  });
  return at < 0 ? items.length : at;
}
