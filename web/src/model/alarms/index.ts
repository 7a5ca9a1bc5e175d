export { parseTimeText, localeWritesDayFirst, addMonthsClamped, nextWeekday, type TimeTextOptions } from "./timeText";
export { alarmPresets, snoozePresets, type TimePreset } from "./presets";
export { ALARM_SOUNDS, DEFAULT_TONE_GAIN, alarmSound, isAlarmSound, type AlarmSound, type AlarmSoundId, type Tone } from "./sounds";
export { loadFileAlarms, DEFAULT_ALARM_SOUND, EMPTY_FILE_ALARMS, type AlarmRecord, type FileAlarms } from "./records";
export { canGoBack, dayTimes, initialTimeIndex, monthGrid, sameDay, startOfDay, weekdayHeads, TIMES_PER_DAY, type CalendarDay } from "./calendarGrid";
export { timeLabel, timePreview, TIME_TEXT_HELP } from "./timeLabel";
export { alarmListEmptyText, alarmListRows, type AlarmRow } from "./alarmList";
