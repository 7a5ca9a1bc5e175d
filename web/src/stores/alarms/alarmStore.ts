// The alarms of Markdown files, kept in memory and saved as `fileAlarms`.
// Listeners hear of every change; a change that leaves things as they were
// is not a change.
import { DEFAULT_ALARM_SOUND, EMPTY_FILE_ALARMS, loadFileAlarms, type AlarmRecord, type AlarmSoundId, type FileAlarms } from "../../model/alarms";

export const RE_RING_MS = 3_600_000;
/** How long a fired alarm counts as ringing. */
export const RINGING_MS = 300_000;

export interface FiredAlarm {
  path: string;
  firedAt: number;
  sound: AlarmSoundId;
}

export class AlarmStore {
  #state: FileAlarms = EMPTY_FILE_ALARMS;
  #listeners = new Set<() => void>();

  constructor(saved?: unknown) {
    if (saved !== undefined) this.#state = loadFileAlarms(saved);
  }

  fileAlarms(): FileAlarms {
    return this.#state;
  }
  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  load(saved: unknown): void {
    this.#replace(loadFileAlarms(saved));
  }

  /** Each path gets that time and sound; whatever had fired is forgotten. */
  set(paths: readonly string[], at: number, sound: AlarmSoundId = this.#state.sound): void {
    this.#edit((alarms) => {
      for (const path of paths) alarms[path] = { at, sound };
    });
  }
  clear(paths: readonly string[]): void {
    this.#edit((alarms) => {
      for (const path of paths) delete alarms[path];
    });
  }
  /** Moves the alarm to a new time, keeping its sound. */
  snooze(path: string, at: number): void {
    this.#edit((alarms) => {
      const current = alarms[path];
      alarms[path] = { at, sound: current?.sound ?? this.#state.sound };
    });
  }
  /** The user dismissed the ringing stack: every fired alarm that shows is hidden. */
  hideFired(): void {
    this.#edit((alarms) => {
      for (const [path, alarm] of Object.entries(alarms)) if (alarm.firedAt !== undefined && !alarm.hidden) alarms[path] = { ...alarm, hidden: true };
    });
  }
  /** Every alarm whose time has come goes off; unanswered, it goes off again an hour later. */
  fireDue(now: number): string[] {
    const due = Object.entries(this.#state.alarms).filter(([, alarm]) => alarm.at <= now).map(([path]) => path);
    if (due.length > 0)
      this.#edit((alarms) => {
        for (const path of due) alarms[path] = { at: now + RE_RING_MS, sound: alarms[path]!.sound, firedAt: now };
      });
    return due;
  }
  setSound(sound: AlarmSoundId): void {
    if (sound !== this.#state.sound) this.#replace({ ...this.#state, sound });
  }
  /** Follows moves and renames: `to` gives a path's new place, or null when it stays. */
  remap(to: (path: string) => string | null): void {
    this.#edit((alarms) => {
      for (const [path, alarm] of Object.entries(alarms)) {
        const next = to(path);
        if (next === null || next === path) continue;
        delete alarms[path];
        alarms[next] = alarm;
      }
    });
  }
  remove(test: (path: string) => boolean): void {
    this.#edit((alarms) => {
      for (const path of Object.keys(alarms)) if (test(path)) delete alarms[path];
    });
  }

  /** The earliest time an alarm is set for. */
  nextAt(): number | null {
    const times = Object.values(this.#state.alarms).map((alarm) => alarm.at);
    return times.length ? Math.min(...times) : null;
  }
  /** Fired alarms that show, oldest first. */
  fired(): FiredAlarm[] {
    return Object.entries(this.#state.alarms)
      .filter(([, alarm]) => alarm.firedAt !== undefined && !alarm.hidden)
      .map(([path, alarm]) => ({ path, firedAt: alarm.firedAt!, sound: alarm.sound }))
      .sort((a, b) => a.firedAt - b.firedAt);
  }
  alarmOf(path: string): AlarmRecord | undefined {
    return this.#state.alarms[path];
  }

  #edit(change: (alarms: Record<string, AlarmRecord>) => void): void {
    const alarms = { ...this.#state.alarms };
    change(alarms);
    this.#replace({ ...this.#state, alarms });
  }
  #replace(next: FileAlarms): void {
    if (JSON.stringify(next) === JSON.stringify(this.#state)) return;
    this.#state = next;
    for (const listener of [...this.#listeners]) listener();
  }
}

export { DEFAULT_ALARM_SOUND };
