// The firing loop: checks now, when the window gains focus and when the
// page becomes visible, and again at the earliest alarm (at most a minute
// ahead). Each alarm that goes off asks for the user's attention and rings
// through the desktop's notification.
import type { AlarmStore } from "./alarmStore";

export const CHECK_SLACK_MS = 50;
export const MAX_CHECK_DELAY_MS = 60_000;
export const ALARM_BODY = "Alarm";

export interface RingerDeps {
  store: AlarmStore;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Calls `check` when the window gains focus or the page becomes visible; returns the stop. */
  onWake(check: () => void): () => void;
  windowFocused(): boolean;
  /** Blurs the focused element and asks the desktop for critical attention. */
  requestAttention(): void;
  /** The native `alarm_ring`. */
  ring(path: string, title: string, body: string): Promise<unknown>;
  /** The paths that went off (the application may open the file). */
  opened?(paths: string[]): void;
  showError?(text: string): void;
}

/** The file name without ".md" or ".markdown". */
export function alarmTitle(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  return name.replace(/\.(?:md|markdown)$/i, "");
}

export function startAlarmRinger(deps: RingerDeps): () => void {
  let timer: unknown = null;
  let stopped = false;

  const schedule = () => {
    if (timer !== null) deps.clearTimeout(timer);
    timer = null;
    const next = deps.store.nextAt();
    if (stopped || next === null) return;
    const delay = Math.min(Math.max(next + CHECK_SLACK_MS - deps.now(), 0), MAX_CHECK_DELAY_MS);
    timer = deps.setTimeout(check, delay);
  };

  function check() {
    if (stopped) return;
    const fired = deps.store.fireDue(deps.now());
    if (fired.length > 0) {
      // Drawing attention is a courtesy: its failure never silences the alarm.
      try {
        if (!deps.windowFocused()) deps.requestAttention();
        deps.opened?.(fired);
      } catch (error) {
        deps.showError?.(error instanceof Error ? error.message : String(error));
      }
      for (const path of fired)
        deps.ring(path, alarmTitle(path), ALARM_BODY).catch((error: unknown) => deps.showError?.(error instanceof Error ? error.message : String(error)));
    }
    schedule();
  }

  const stopWake = deps.onWake(check);
  const stopChanges = deps.store.subscribe(schedule);
  check();
  return () => {
    stopped = true;
    stopWake();
    stopChanges();
    if (timer !== null) deps.clearTimeout(timer);
  };
}
