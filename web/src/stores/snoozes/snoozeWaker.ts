// Wakes Inbox snoozes: once started, whenever the window gains focus or the
// page becomes visible, and at the next snooze time (at most an hour ahead).
import { nextWakeDelay, wakeDue } from "../../model/snoozes";

export interface SnoozeWakerDeps {
  /** The saved `inboxSnoozes` and `inboxOrder`. */
  read(): { snoozes: Record<string, number>; order: string[] };
  /** Saves the snoozes left and the new order. */
  write(snoozes: Record<string, number>, order: string[]): void;
  /** Calls back on every change of the saved state; returns the stop. */
  subscribe(listener: () => void): () => void;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  onWake(check: () => void): () => void;
}

export function startSnoozeWaker(deps: SnoozeWakerDeps): () => void {
  let timer: unknown = null;
  let stopped = false;
  const schedule = () => {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    const delay = nextWakeDelay(deps.read().snoozes, deps.now());
    if (!stopped && delay !== null) timer = deps.setTimeout(check, delay);
  };
  function check() {
    if (stopped) return;
    const { snoozes, order } = deps.read();
    const woke = wakeDue(snoozes, order, deps.now());
    if (woke) deps.write(woke.snoozes, woke.order);
    schedule();
  }
  const stopWake = deps.onWake(check);
  const stopChanges = deps.subscribe(schedule);
  check();
  return () => {
    stopped = true;
    stopWake();
    stopChanges();
    if (timer !== null) deps.clearTimeout(timer);
  };
}
