// A count the user changes by dragging, with the arrow keys or two buttons.
import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import "./scrubbableNumber.css";

export const SCRUB_STEP_PIXELS = 24;

export interface ScrubbableNumberProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onChange(value: number): void;
  /** The value as shown, e.g. "Auto" for 0. */
  formatValue?(value: number): string;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

export function ScrubbableNumber({ label, value, min, max, onChange, formatValue = String }: ScrubbableNumberProps) {
  const drag = useRef<{ pointerId: number; startX: number; startValue: number; last: number } | null>(null);
  const name = label.toLowerCase();
  const set = (next: number) => {
    const bounded = clamp(next, min, max);
    if (bounded !== value) onChange(bounded);
  };

  const onPointerDown = (event: PointerEvent<HTMLSpanElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, startX: event.clientX, startValue: value, last: value };
  };
  const onPointerMove = (event: PointerEvent<HTMLSpanElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const next = clamp(current.startValue + Math.trunc((event.clientX - current.startX) / SCRUB_STEP_PIXELS), min, max);
    if (next === current.last) return;
    current.last = next;
    onChange(next);
  };
  const onPointerEnd = (event: PointerEvent<HTMLSpanElement>) => {
    if (drag.current?.pointerId !== event.pointerId) return;
    drag.current = null;
    event.currentTarget.releasePointerCapture?.(event.pointerId);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLSpanElement>) => {
    const change = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 }[event.key];
    if (change === undefined) return;
    event.preventDefault();
    // The arrows are the spinbutton's own: a menu around it must not move its focus.
    event.stopPropagation();
    set(value + change);
  };

  return (
    <div className="scrubbable-number" role="group" aria-label={label}>
      <button type="button" className="scrubbable-number-button" aria-label={`Fewer ${name}`} disabled={value <= min} onClick={() => set(value - 1)}>
        −
      </button>
      <span
        className="scrubbable-number-value"
        role="spinbutton"
        aria-label={label}
        tabIndex={0}
        title="Drag left or right"
        aria-valuenow={value}
        aria-valuetext={formatValue(value)}
        aria-valuemin={min}
        aria-valuemax={max}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerEnd}
        onPointerCancel={onPointerEnd}
        onKeyDown={onKeyDown}
      >
        {formatValue(value)}
      </span>
      <button type="button" className="scrubbable-number-button" aria-label={`More ${name}`} disabled={value >= max} onClick={() => set(value + 1)}>
        +
      </button>
    </div>
  );
}
