// Recording one combination for an action's slot: keys are taken before
// anything else sees them, the native menu reports a key it acted on first
// (a page that stopped answering), and ending always gives the interface its
// shortcuts back. The window's menu sees a key only once the page leaves it,
// so Quit is left to it: holding Quit still quits while a recording waits.
import { useCallback, useEffect, useRef, useState } from "react";
import { combinationFromEvent, QUIT_COMBINATION } from "../../stores/shortcuts";
import type { SettingsServices } from "./services";

export interface RecordingTarget {
  actionId: string;
  slot: number;
}

export interface RecordingHandlers {
  /** A combination was pressed; answer whether recording goes on (a refused one keeps it going). */
  onCombination(target: RecordingTarget, combination: string): "continue" | "end";
  /** Backspace or Delete: the slot's combination goes. */
  onRemove(target: RecordingTarget): void;
}

const plain = (event: KeyboardEvent) => !event.ctrlKey && !event.metaKey && !event.altKey && !event.shiftKey;

export function useRecording(services: Pick<SettingsServices, "setRecording" | "onMenuShortcutRecorded">, handlers: RecordingHandlers) {
  const [target, setTarget] = useState<RecordingTarget | null>(null);
  const targetRef = useRef<RecordingTarget | null>(null);
  const handlersRef = useRef(handlers);
  handlersRef.current = handlers;
  /** The chip being recorded: a press on it does not end the recording. */
  const chip = useRef<HTMLElement | null>(null);

  const stop = useCallback(() => {
    if (targetRef.current === null) return;
    targetRef.current = null;
    setTarget(null);
    void services.setRecording(false);
  }, [services]);

  const start = useCallback(
    (next: RecordingTarget) => {
      const was = targetRef.current;
      targetRef.current = next;
      setTarget(next);
      if (was === null) void services.setRecording(true);
    },
    [services],
  );

  const take = useCallback(
    (combination: string) => {
      const current = targetRef.current;
      if (!current) return;
      if (handlersRef.current.onCombination(current, combination) === "end") stop();
    },
    [stop],
  );

  useEffect(() => {
    if (target === null) return;
    const onKey = (event: KeyboardEvent) => {
      const combination = combinationFromEvent(event);
      if (combination !== QUIT_COMBINATION) event.preventDefault();
      event.stopImmediatePropagation();
      const current = targetRef.current;
      if (!current) return;
      if (event.key === "Escape" && plain(event)) return stop();
      if ((event.code === "Backspace" || event.code === "Delete") && plain(event)) {
        handlersRef.current.onRemove(current);
        return stop();
      }
      if (combination !== null) take(combination);
    };
    const onPointer = (event: PointerEvent | MouseEvent) => {
      if (chip.current && event.target instanceof Node && chip.current.contains(event.target)) return;
      stop();
    };
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("pointerdown", onPointer, true);
    let stopMenu: (() => void) | null = null;
    let live = true;
    services.onMenuShortcutRecorded(take).then(
      (unlisten) => {
        if (live) stopMenu = unlisten;
        else unlisten();
      },
      () => undefined,
    );
    return () => {
      live = false;
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("pointerdown", onPointer, true);
      stopMenu?.();
    };
  }, [target === null, services, stop, take]);

  // Closing the dialog mid-recording still restores the shortcuts.
  useEffect(() => () => {
    if (targetRef.current !== null) void services.setRecording(false);
  }, [services]);

  return { target, start, stop, chip };
}
