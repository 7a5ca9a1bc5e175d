import { useEffect, useRef, type RefObject } from "react";

/** Closes a floating element on a press outside `inside` (any of them) or on Escape. A press that
 * `spares` accepts leaves it open too. */
export function useDismiss(
  inside: readonly RefObject<HTMLElement | null>[],
  onClose: () => void,
  active = true,
  spares?: (target: Element) => boolean,
): void {
  const latest = useRef({ inside, onClose, spares });
  latest.current = { inside, onClose, spares };

  useEffect(() => {
    if (!active) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Element;
      if (latest.current.inside.some((ref) => ref.current?.contains(target))) return;
      if (!latest.current.spares?.(target)) latest.current.onClose();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latest.current.onClose();
    };
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [active]);
}
