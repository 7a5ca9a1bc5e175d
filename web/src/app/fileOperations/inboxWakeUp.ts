// Snoozed Inbox documents wake when their time comes: at start, whenever the
// window comes back into view, and on a timer set for the next snooze's end
// (plus 50 ms, at most an hour ahead, since a sleeping computer's timers run
// late).
import { wakeSnoozes } from "../../model/trays";

export const WAKE_MARGIN_MS = 50;
export const LONGEST_WAIT_MS = 3_600_000;

export interface InboxWakeUpDeps {
  settings(): Record<string, unknown>;
  updateSettings(patch: Record<string, unknown>): void;
  subscribe(listener: () => void): () => void;
  /** Focus and visibility changes of the window. */
  onShown(listener: () => void): () => void;
  setTimer(ms: number, run: () => void): () => void;
  now(): number;
}

export function startInboxWakeUp(deps: InboxWakeUpDeps): () => void {
  let cancel = () => undefined as void;
  let snoozes: unknown;
  const check = () => {
    cancel();
    const { patch, next } = wakeSnoozes(deps.settings(), deps.now());
    // Noted before the change, so that the change's own notice is not taken for a new snooze.
    snoozes = patch ? patch.inboxSnoozes : deps.settings().inboxSnoozes;
    if (patch) deps.updateSettings(patch);
    if (next !== null) cancel = deps.setTimer(Math.min(next + WAKE_MARGIN_MS - deps.now(), LONGEST_WAIT_MS), check);
  };
  check();
  const stopShown = deps.onShown(check);
  // A new snooze may end before the timer set.
  const stopSettings = deps.subscribe(() => {
    if (deps.settings().inboxSnoozes !== snoozes) check();
  });
  return () => {
    cancel();
    stopShown();
    stopSettings();
  };
}
