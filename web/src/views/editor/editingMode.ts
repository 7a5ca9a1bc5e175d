// Chooses between the visual editor and raw text for the current value.
import { useEffect, useRef, useState, type RefObject } from "react";
import { rawEditingCheck, requiresRawEditing } from "../../model/markdown";
import { visualKeepsTypingAt } from "./rawCaret";

/** How the editor produced a text: visual editor, raw typing, or raw typing while raw mode was forced. */
export type ProducedOrigin = "visual" | "raw" | "forced";

export interface Produced {
  text: string;
  origin: ProducedOrigin;
}

export const RAW_RECHECK_MS = 300;

/** Raw or not, for a value and what the editor last produced itself. */
export function chooseRaw(value: string, rawMode: boolean, produced: Produced | null): boolean {
  if (rawMode) return true;
  if (produced && produced.text === value && produced.origin !== "forced") return produced.origin === "raw";
  return requiresRawEditing(value);
}

/**
 * Whether the raw text area should stay for now although its text no longer
 * needs it: it holds the keyboard with a caret the visual editor would move.
 */
function typingHoldsRaw(area: HTMLTextAreaElement | null): boolean {
  return !!area && document.activeElement === area && !visualKeepsTypingAt(area.value, area.selectionStart);
}

/**
 * Outside values are analysed at once; a value the editor produced keeps its
 * mode and is analysed again once typing pauses. Typing in `textarea` can
 * delay the return to the visual editor until a later pause.
 */
export function useEditingMode(value: string, rawMode: boolean, textarea?: RefObject<HTMLTextAreaElement | null>) {
  const produced = useRef<Produced | null>(null);
  const [recheck] = useState(rawEditingCheck);
  const [mode, setMode] = useState(() => ({ value, rawMode, raw: chooseRaw(value, rawMode, null) }));
  let current = mode;
  if (mode.value !== value || mode.rawMode !== rawMode) {
    current = { value, rawMode, raw: chooseRaw(value, rawMode, produced.current) };
    setMode(current);
  }

  useEffect(() => {
    const own = produced.current;
    if (rawMode || !own || own.text !== value || own.origin === "forced") return;
    const timer = setTimeout(() => {
      // The editor made a newer text that its host passes back later: typing
      // has not paused, and the text area would be shown without it.
      if (produced.current?.text !== value) return;
      const raw = recheck(value) || typingHoldsRaw(textarea?.current ?? null);
      setMode((latest) => (latest.value === value && !latest.rawMode && latest.raw !== raw ? { ...latest, raw } : latest));
    }, RAW_RECHECK_MS);
    return () => clearTimeout(timer);
  }, [value, rawMode, textarea, recheck]);

  return { raw: current.raw, produced };
}
