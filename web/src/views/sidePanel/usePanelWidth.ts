// The panel's drawn width: the window may fit the panel narrower than its saved width.
import { useEffect, useState, type RefObject } from "react";

export function usePanelWidth(ref: RefObject<HTMLElement | null>, given: number): number {
  const [drawn, setDrawn] = useState<number | null>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setDrawn(element.clientWidth || null));
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return given > 0 && drawn !== null ? drawn : given;
}
