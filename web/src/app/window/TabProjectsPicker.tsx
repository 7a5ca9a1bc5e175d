// The Projects picker opened by pressing the current sidebar tab: placed under
// the tab, never over it, and kept inside the window. A press outside it closes it, except on
// the current tab, whose own press toggles it, or in a dialog; Escape closes it.
import { useEffect, useLayoutEffect, useRef } from "react";
import { placeBelow } from "../../ui";
import type { ProjectsPickerHost } from "./StatsButton";

export function TabProjectsPicker({ picker }: { picker: ProjectsPickerHost }) {
  const ref = useRef<HTMLDivElement>(null);
  const at = picker.open ? picker.at : null;
  const latest = useRef(picker);
  latest.current = picker;

  useLayoutEffect(() => {
    if (ref.current && at) placeBelow(ref.current, at.x, at.y);
  }, [at]);

  useEffect(() => {
    if (!at) return;
    const onPress = (event: PointerEvent) => {
      const target = event.target as Element;
      if (ref.current?.contains(target) || target.closest?.(".sidebar-tab--active, .dialog-overlay")) return;
      if (!latest.current.pinned) latest.current.onClose();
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
  }, [at]);

  if (!at) return null;
  return (
    <div ref={ref} className="tab-projects-picker" style={{ position: "fixed", left: at.x, top: at.y }}>
      {picker.content}
    </div>
  );
}
