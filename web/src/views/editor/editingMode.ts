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

/**
 * Stands for a value where comparing the text itself is slow: a long text
 * made of others is copied whole the first time it is compared with itself.
 * `revision` changes whenever the value does; `own` says that the value is the
 * text the editor last reported, as it reported it.
 */
export interface ValueMark {
  revision: number;
  own: boolean;
}

/** Raw or not, for a value and what the editor last produced itself (`own`: the value is that text). */
function chooseRaw(value: string, rawMode: boolean, produced: Produced | null, own: boolean): boolean {
  if (rawMode) return true;
  if (produced && own && produced.origin !== "forced") return produced.origin === "raw";
  return requiresRawEditing(value);
}

/** Whether `value` is the text the editor produced last, by its mark where it has one. */
const isProduced = (value: string, produced: Produced | null, mark: ValueMark | undefined): boolean =>
  !!produced && (mark?.own === true || produced.text === value);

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
export function useEditingMode(value: string, rawMode: boolean, textarea?: RefObject<HTMLTextAreaElement | null>, mark?: ValueMark) {
  const produced = useRef<Produced | null>(null);
  const [recheck] = useState(rawEditingCheck);
  // The value as compared between renders: its mark where it has one.
  const key = valueKey(value, mark);
  // `chosenFor`: the editor's own text the mode was chosen (and rechecked) for, if it was.
  // `replaced`: the editor's text a value from elsewhere took the place of; the
  // same text back later is from elsewhere too, and its mode is the text's own.
  const [mode, setMode] = useState(() => ({
    key,
    rawMode,
    raw: chooseRaw(value, rawMode, null, false),
    chosenFor: null as Produced | null,
    replaced: null as Produced | null,
  }));
  let current = mode;
  if (mode.key !== key || mode.rawMode !== rawMode) {
    const own = produced.current;
    const ownValue = own !== mode.replaced && isProduced(value, own, mark);
    // The same text drawn again (another part of the host's state changed)
    // keeps the mode its pause chose; choosing again would flip it back.
    const again = ownValue && own === mode.chosenFor && mode.rawMode === rawMode;
    const raw = again ? mode.raw : chooseRaw(value, rawMode, own, ownValue);
    current = { key, rawMode, raw, chosenFor: ownValue ? own : null, replaced: ownValue ? mode.replaced : own };
    setMode(current);
  }

  useEffect(() => {
    const own = produced.current;
    if (rawMode || !own || own === current.replaced || !isProduced(value, own, mark) || own.origin === "forced") return;
    const timer = setTimeout(() => {
      // The editor made a newer text that its host passes back later: typing
      // has not paused, and the text area would be shown without it.
      if (produced.current !== own) return;
      const raw = recheck(value) || typingHoldsRaw(textarea?.current ?? null);
      setMode((latest) => (latest.key === key && !latest.rawMode && latest.raw !== raw ? { ...latest, raw } : latest));
    }, RAW_RECHECK_MS);
    return () => clearTimeout(timer);
  }, [key, rawMode, textarea, recheck]);

  return { raw: current.raw, produced };
}

/** What stands for a value where renders compare it: its mark's revision, else the text. */
export const valueKey = (value: string, mark: ValueMark | undefined): string | number => mark?.revision ?? value;
