// Helpers shared by the strips the user reorders by dragging.

/** `order` with `id` taken out and put back at `index`. */
export function moveInOrder<T>(order: readonly T[], id: T, index: number): T[] {
  const rest = order.filter((item) => item !== id);
  rest.splice(Math.max(0, Math.min(index, rest.length)), 0, id);
  return rest;
}

/** The click that a drag's release produces must not act as a press. */
export function swallowNextClick(): void {
  const swallow = (event: MouseEvent) => {
    event.preventDefault();
    event.stopPropagation();
    window.removeEventListener("click", swallow, true);
  };
  window.addEventListener("click", swallow, true);
  // A release off the element produces no click; do not keep waiting for one.
  setTimeout(() => window.removeEventListener("click", swallow, true), 0);
}

export type DragListeners = {
  move: (event: PointerEvent) => void;
  up: (event: PointerEvent) => void;
  cancel: () => void;
};

/** Follows the pointer across the window until `stop` is called. */
export function followPointer({ move, up, cancel }: DragListeners): () => void {
  const onBlur = () => cancel();
  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", up);
  window.addEventListener("pointercancel", cancel);
  window.addEventListener("blur", onBlur);
  return () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", up);
    window.removeEventListener("pointercancel", cancel);
    window.removeEventListener("blur", onBlur);
  };
}
