// The frame's Inbox snoozes wake on their own while the frame runs.
import { useEffect } from "react";
import { startSnoozeWaker } from "../stores/snoozes";
import { wakeOnFocus } from "./alarmsBinding";
import type { FrameController } from "./frameController";

const snoozesOf = (value: unknown): Record<string, number> =>
  typeof value === "object" && value !== null && !Array.isArray(value)
    ? Object.fromEntries(Object.entries(value).filter((entry): entry is [string, number] => typeof entry[1] === "number" && Number.isFinite(entry[1])))
    : {};
const orderOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((path): path is string => typeof path === "string") : []);

export function useSnoozeWaker(frame: FrameController, running: boolean): void {
  useEffect(() => {
    if (!running) return;
    return startSnoozeWaker({
      read: () => {
        const settings = frame.settings.get();
        return { snoozes: snoozesOf(settings.inboxSnoozes), order: orderOf(settings.inboxOrder) };
      },
      write: (inboxSnoozes, inboxOrder) => frame.updateSettings({ inboxSnoozes, inboxOrder }),
      subscribe: (listener) => frame.settings.subscribe(listener),
      now: () => Date.now(),
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (handle) => window.clearTimeout(handle as number),
      onWake: wakeOnFocus,
    });
  }, [frame, running]);
}
