// The Projects picker opened by pressing the current sidebar tab: placed under
// the tab, never over it, and kept inside the window. A press outside it closes it, except on
// the current tab, whose own press toggles it, or in a dialog; Escape closes it.
import { useLayoutEffect, useRef } from "react";
import { placeBelow, useDismiss } from "../../ui";
import type { ProjectsPickerHost } from "./StatsButton";

export function TabProjectsPicker({ picker }: { picker: ProjectsPickerHost }) {
  const ref = useRef<HTMLDivElement>(null);
  const at = picker.open ? picker.at : null;

  useLayoutEffect(() => {
    if (ref.current && at) placeBelow(ref.current, at.x, at.y);
  }, [at]);

  useDismiss([ref], picker.onClose, !!at, (target) => picker.pinned || !!target.closest?.(".sidebar-tab--active, .dialog-overlay"));

  if (!at) return null;
  return (
    <div ref={ref} className="tab-projects-picker" style={{ position: "fixed", left: at.x, top: at.y }}>
      {picker.content}
    </div>
  );
}
