import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { followPointer, moveInOrder, swallowNextClick } from "./dragSupport";

const ACTIVATION_DISTANCE = 5;

export type ReorderableToolbarAreasProps<Id extends string> = {
  order: readonly Id[];
  onReorder: (order: Id[]) => void;
  renderArea: (id: Id) => ReactNode;
  className?: string;
};

type Drag<Id> = { id: Id; x: number; y: number; active: boolean; target: Id | null };

/** Toolbar areas that the user drags by their mode buttons to reorder. */
export function ReorderableToolbarAreas<Id extends string>({ order, onReorder, renderArea, className }: ReorderableToolbarAreasProps<Id>) {
  const containerRef = useRef<HTMLDivElement>(null);
  const [target, setTarget] = useState<Id | null>(null);
  const stopRef = useRef<(() => void) | null>(null);

  useEffect(() => () => stopRef.current?.(), []);

  const areaAt = (x: number, y: number): Id | null => {
    for (const area of containerRef.current?.querySelectorAll<HTMLElement>("[data-reorder-area]") ?? []) {
      const rect = area.getBoundingClientRect();
      if (x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom) return area.dataset.reorderArea as Id;
    }
    return null;
  };

  const onPointerDown = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || stopRef.current) return;
    const element = event.target as Element;
    const area = element.closest<HTMLElement>("[data-reorder-area]");
    if (!area || !element.closest("[data-file-drop-mode]")) return;
    const drag: Drag<Id> = { id: area.dataset.reorderArea as Id, x: event.clientX, y: event.clientY, active: false, target: null };
    const stop = () => {
      stopRef.current?.();
      stopRef.current = null;
      setTarget(null);
    };
    const remove = followPointer({
      move: (move) => {
        if (!drag.active && Math.hypot(move.clientX - drag.x, move.clientY - drag.y) < ACTIVATION_DISTANCE) return;
        drag.active = true;
        drag.target = areaAt(move.clientX, move.clientY);
        setTarget(drag.target);
      },
      up: () => {
        if (drag.active) {
          swallowNextClick();
          if (drag.target !== null && drag.target !== drag.id) onReorder(moveInOrder(order, drag.id, order.indexOf(drag.target)));
        }
        stop();
      },
      cancel: stop,
    });
    stopRef.current = remove;
  };

  return (
    <div ref={containerRef} className={["toolbar-reorderable-areas", className].filter(Boolean).join(" ")} onPointerDown={onPointerDown}>
      {order.map((id) => (
        <div key={id} className={`toolbar-reorderable-area${target === id ? " reorder-target" : ""}`} data-reorder-area={id}>
          {renderArea(id)}
        </div>
      ))}
    </div>
  );
}
