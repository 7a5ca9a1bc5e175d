// Watches the stack's blocks: which lie near the visible area, and how tall
// the live ones are. A block above the view that changes height moves the
// scroll position with it, so the text being read stays put.
import { useEffect, useRef, useState, type RefObject } from "react";
import { LIVE_MARGIN_PX, rememberedHeights } from "./blockHeights";

export interface BlockObservers {
  near: ReadonlySet<string>;
  /** Ref callback for a block's element. */
  track(path: string, element: HTMLElement | null): void;
}

export function useBlockObservers(scroller: RefObject<HTMLElement | null>): BlockObservers {
  const [near, setNear] = useState<ReadonlySet<string>>(() => new Set());
  const elements = useRef(new Map<string, HTMLElement>());
  const heights = useRef(new WeakMap<Element, number>());
  const observers = useRef<{ intersection: IntersectionObserver | null; resize: ResizeObserver | null }>({ intersection: null, resize: null });

  useEffect(() => {
    const root = scroller.current;
    if (!root) return;
    const intersection =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(
            (entries) =>
              setNear((previous) => {
                const next = new Set(previous);
                for (const entry of entries) {
                  const path = (entry.target as HTMLElement).dataset.path!;
                  if (entry.isIntersecting) next.add(path);
                  else next.delete(path);
                }
                return next;
              }),
            { root, rootMargin: `${LIVE_MARGIN_PX}px 0px ${LIVE_MARGIN_PX}px 0px` },
          )
        : null;
    const resize =
      typeof ResizeObserver === "function"
        ? new ResizeObserver((entries) => {
            const top = root.getBoundingClientRect().top;
            for (const entry of entries) {
              const element = entry.target as HTMLElement;
              const box = element.getBoundingClientRect();
              const before = heights.current.get(element);
              heights.current.set(element, box.height);
              if (element.dataset.live === "true") rememberedHeights.set(element.dataset.path!, box.height);
              if (before === undefined || before === box.height) continue;
              if (box.top + before <= top) root.scrollTop += box.height - before;
            }
          })
        : null;
    observers.current = { intersection, resize };
    for (const element of elements.current.values()) {
      intersection?.observe(element);
      resize?.observe(element);
    }
    return () => {
      intersection?.disconnect();
      resize?.disconnect();
      observers.current = { intersection: null, resize: null };
    };
  }, [scroller]);

  const track = (path: string, element: HTMLElement | null) => {
    const previous = elements.current.get(path);
    if (previous && previous !== element) {
      observers.current.intersection?.unobserve(previous);
      observers.current.resize?.unobserve(previous);
      elements.current.delete(path);
    }
    if (!element || previous === element) return;
    elements.current.set(path, element);
    observers.current.intersection?.observe(element);
    observers.current.resize?.observe(element);
  };

  return { near, track };
}
