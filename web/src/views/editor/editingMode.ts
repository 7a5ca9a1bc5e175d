// Chooses between the visual editor and raw text for the current value.
import { useEffect, useRef, useState } from "react";
import { requiresRawEditing } from "../../model/markdown";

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
 * Outside values are analysed at once; a value the editor produced keeps its
 * mode and is analysed again once typing pauses.
 */
export function useEditingMode(value: string, rawMode: boolean) {
  const produced = useRef<Produced | null>(null);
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
      const raw = requiresRawEditing(value);
      setMode((latest) => (latest.value === value && !latest.rawMode && latest.raw !== raw ? { ...latest, raw } : latest));
    }, RAW_RECHECK_MS);
    return () => clearTimeout(timer);
  }, [value, rawMode]);

  return { raw: current.raw, produced };
}
