// The full text of a one-line item, shown while the pointer rests on it.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { hoverCardPlacement, type HoverCardContent } from "./hoverCardTiming";

export function HoverCard({ content, onClose }: { content: HoverCardContent; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  useLayoutEffect(() => setHeight(ref.current?.offsetHeight ?? 0), [content]);
  useEffect(() => {
    const close = () => onClose();
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("scroll", close, true);
    window.addEventListener("pointerdown", close, true);
    window.addEventListener("blur", close);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("pointerdown", close, true);
      window.removeEventListener("blur", close);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [onClose]);
  const place = hoverCardPlacement(content.box, height, { width: window.innerWidth, height: window.innerHeight });
  return (
    <div ref={ref} role="tooltip" className="side-panel-hover-card" style={{ position: "fixed", left: place.left, top: place.top, width: place.width }}>
      <div className="side-panel-hover-card-text">{content.text}</div>
      {content.detail && <div className="side-panel-hover-card-detail">{content.detail}</div>}
    </div>
  );
}
