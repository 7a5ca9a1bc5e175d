// Watches the blocks of a long scrolling list: which lie near the visible
// area, and how tall they are. A block above the view that changes height
// moves the scroll position with it, so the text being read stays put.
import { useEffect, useRef, useState } from "react";

export interface NearBlocks {
  near: ReadonlySet<string>;
  /** Ref callback for a block's element, by the block's key. */
  track(key: string, element: HTMLElement | null): void;
}

export interface NearBlocksOptions {
  /** How far above and below the visible area a block still counts as near. */
  marginPx: number;
  /** Every new height of a block. */
  onMeasure?: (key: string, height: number) => void;
}

export function useNearBlocks(root: () => HTMLElement | null, options: NearBlocksOptions): NearBlocks {
  const [near, setNear] = useState<ReadonlySet<string>>(() => new Set());
  const elements = useRef(new Map<string, HTMLElement>());
  const keys = useRef(new WeakMap<Element, string>());
  const heights = useRef(new WeakMap<Element, number>());
  const observers = useRef<{ intersection: IntersectionObserver | null; resize: ResizeObserver | null }>({ intersection: null, resize: null });
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const scroller = root();
    if (!scroller) return;
    const margin = `${options.marginPx}px 0px ${options.marginPx}px 0px`;
    const intersection =
      typeof IntersectionObserver === "function"
        ? new IntersectionObserver(
            (entries) =>
              setNear((previous) => {
                const next = new Set(previous);
                for (const entry of entries) {
                  const key = keys.current.get(entry.target);
                  if (key === undefined) continue;
                  if (entry.isIntersecting) next.add(key);
                  else next.delete(key);
                }
                return next;
              }),
            { root: scroller, rootMargin: margin },
          )
        : null;
    // The position last seen from a scroll or set here: the base when the
    // engine has already pulled the view back at the end of the list.
    let seenTop = scroller.scrollTop;
    const onScroll = () => void (seenTop = scroller.scrollTop);
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const resize =
      typeof ResizeObserver === "function"
        ? new ResizeObserver((entries) => {
            const top = scroller.getBoundingClientRect().top;
            let shift = 0;
            for (const entry of entries) {
              const key = keys.current.get(entry.target);
              if (key === undefined) continue;
              const box = entry.target.getBoundingClientRect();
              const before = heights.current.get(entry.target);
              heights.current.set(entry.target, box.height);
              latest.current.onMeasure?.(key, box.height);
              if (before === undefined || before === box.height) continue;
              if (box.top + before <= top) shift += box.height - before;
            }
            if (shift !== 0) {
              const end = scroller.scrollHeight - scroller.clientHeight;
              scroller.scrollTop = keptScrollTop({ current: scroller.scrollTop, seen: seenTop, end, shift });
            }
            seenTop = scroller.scrollTop;
          })
        : null;
    observers.current = { intersection, resize };
    for (const element of elements.current.values()) {
      intersection?.observe(element);
      resize?.observe(element);
    }
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      intersection?.disconnect();
      resize?.disconnect();
      observers.current = { intersection: null, resize: null };
    };
  }, []);

  const track = (key: string, element: HTMLElement | null) => {
    const previous = elements.current.get(key);
    if (previous && previous !== element) {
      observers.current.intersection?.unobserve(previous);
      observers.current.resize?.unobserve(previous);
      elements.current.delete(key);
    }
    if (!element || previous === element) return;
    elements.current.set(key, element);
    keys.current.set(element, key);
    observers.current.intersection?.observe(element);
    observers.current.resize?.observe(element);
  };

  return { near, track };
}

/**
 * Where the view goes when the blocks wholly above it changed height by
 * `shift` in all, so that the text in view stays put. When the list shrank
 * while the view was near its end, the engine has already pulled the view
 * back to the new end; counting the shrink again from there moved the view
 * up by as much again on every such change, away from the end for good.
 */
export function keptScrollTop({ current, seen, end, shift }: { current: number; seen: number; end: number; shift: number }): number {
  const pulledBack = shift < 0 && current < seen && current >= end - 1;
  return Math.max(0, Math.min(end, (pulledBack ? seen : current) + shift));
}
