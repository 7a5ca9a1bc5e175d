// The stack of ringing alarms over the window: one card per alarm that went
// off, oldest first. Escape or a press outside hides them all; the stack's
// height is published so that the window's content can make room.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { FiredAlarm } from "../../stores/alarms";
import { RINGING_MS } from "../../stores/alarms";
import "./alarms.css";

export const SNOOZE_CHOICES = [
  { label: "5 min", ms: 5 * 60_000 },
  { label: "15 min", ms: 15 * 60_000 },
  { label: "1 hr", ms: 60 * 60_000 },
] as const;
const OFFSET_VARIABLE = "--file-alarm-offset";
const REFRESH_MS = 15_000;

export interface RingingStackProps {
  fired: readonly FiredAlarm[];
  now(): number;
  /** Opens the file and turns its alarm off. */
  onOpen(path: string): void;
  onTurnOff(path: string): void;
  onSnooze(path: string, ms: number): void;
  onDismiss(): void;
}

const fileName = (path: string) => (path.split("/").pop() ?? path).replace(/\.[^.]+$/, "");

export function RingingStack({ fired, now, onOpen, onTurnOff, onSnooze, onDismiss }: RingingStackProps) {
  const stack = useRef<HTMLDivElement>(null);
  const [, refresh] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => refresh((n) => n + 1), REFRESH_MS);
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onDismiss();
    const onPress = (event: PointerEvent) => {
      if (stack.current && !stack.current.contains(event.target as Node)) onDismiss();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      clearInterval(timer);
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }, [onDismiss]);
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.style.setProperty(OFFSET_VARIABLE, `${(stack.current?.offsetHeight ?? 0) + 8}px`);
    return () => void root.style.removeProperty(OFFSET_VARIABLE);
  });
  const moment = now();
  return (
    <div ref={stack} className="ringing-alarms" role="alertdialog" aria-label="Alarms">
      {fired.map((alarm) => (
        <div key={alarm.path} className="ringing-alarm">
          <button type="button" className="ringing-alarm-open" title="Open the file and turn the alarm off" onClick={() => onOpen(alarm.path)}>
            <span className="ringing-alarm-name">{fileName(alarm.path)}</span>
            <span className="ringing-alarm-when">
              {moment - alarm.firedAt < RINGING_MS ? "Ringing" : "Went off at " + new Date(alarm.firedAt).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" })}
            </span>
          </button>
          <button type="button" aria-label="Turn alarm off" title="Turn alarm off" onClick={() => onTurnOff(alarm.path)}>
            ×
          </button>
          <span className="ringing-alarm-snooze">
            Snooze
            {SNOOZE_CHOICES.map((choice) => (
              <button key={choice.label} type="button" title={"Snooze " + choice.label} onClick={() => onSnooze(alarm.path, choice.ms)}>
                {choice.label}
              </button>
            ))}
          </span>
        </div>
      ))}
    </div>
  );
}
