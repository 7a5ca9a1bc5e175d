export { AlarmStore, RE_RING_MS, RINGING_MS, type FiredAlarm } from "./alarmStore";
export { startAlarmRinger, alarmTitle, ALARM_BODY, CHECK_SLACK_MS, MAX_CHECK_DELAY_MS, type RingerDeps } from "./alarmRinger";
export { startRingingSound, playSoundOnce, type RingingSoundDeps } from "./alarmSound";
export { unlockPageAudio, pageAudio } from "./pageAudio";
