// The panel's drawn width: the window may fit the panel narrower than its saved width.
import { useEffect, useState, type RefObject } from "react";

export function usePanelWidth(ref: RefObject<HTMLElement | null>, given: number): number {
  const [drawn, setDrawn] = useState<number | null>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    // The size the observer reports, not one read from the element: reading
    // it lays out the page again when the observer reports while it is still
    // changing (a long document loading beside the panel, for one).
    const observer = new ResizeObserver((entries) => setDrawn(Math.round(entries.at(-1)!.contentRect.width) || null));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return given > 0 && drawn !== null ? drawn : given;
}
