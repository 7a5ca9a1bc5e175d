import type { PointerEvent } from "react";
import { startColumnResize } from "../../ui";

export type ResizeHandleProps = {
  className: string;
  label: string;
  /** The new value for a horizontal distance from the press. */
  valueForDelta: (deltaX: number) => number;
  onChange: (value: number) => void;
  onDoubleClick?: () => void;
};

/** A vertical bar that resizes its neighbours while dragged. */
export function ResizeHandle({ className, label, valueForDelta, onChange, onDoubleClick }: ResizeHandleProps) {
  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    startColumnResize(event, { widthForDelta: valueForDelta, onWidth: onChange });
  };
  return <div className={className} role="separator" aria-orientation="vertical" aria-label={label} onPointerDown={onPointerDown} onDoubleClick={onDoubleClick} />;
}
