// The alarms as `appstate.json` keeps them (`fileAlarms`).
import { isAlarmSound, type AlarmSoundId } from "./sounds";

export interface AlarmRecord {
  at: number;
  sound: AlarmSoundId;
  /** When it last went off. */
  firedAt?: number;
  /** The user dismissed its ringing notice. */
  hidden?: boolean;
}

export interface FileAlarms {
  alarms: Record<string, AlarmRecord>;
  /** The sound of new alarms. */
  sound: AlarmSoundId;
}

export const DEFAULT_ALARM_SOUND: AlarmSoundId = "chime";
export const EMPTY_FILE_ALARMS: FileAlarms = { alarms: {}, sound: DEFAULT_ALARM_SOUND };

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

/** Only objects count; an alarm without a finite time is dropped, an unknown sound becomes the chime. */
export function loadFileAlarms(value: unknown): FileAlarms {
  if (!isObject(value)) return EMPTY_FILE_ALARMS;
  const alarms: Record<string, AlarmRecord> = {};
  if (isObject(value.alarms)) {
    for (const [path, raw] of Object.entries(value.alarms)) {
      if (!isObject(raw) || !finite(raw.at)) continue;
      const record: AlarmRecord = { at: raw.at, sound: isAlarmSound(raw.sound) ? raw.sound : DEFAULT_ALARM_SOUND };
      if (finite(raw.firedAt)) record.firedAt = raw.firedAt;
      if (raw.hidden === true) record.hidden = true;
      alarms[path] = record;
    }
  }
  return { alarms, sound: isAlarmSound(value.sound) ? value.sound : DEFAULT_ALARM_SOUND };
}
