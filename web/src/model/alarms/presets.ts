// The fixed choices of the alarm and snooze menus, computed from `now`.
import { addMonthsClamped, nextWeekday } from "./timeText";

export interface TimePreset {
  label: string;
  at: number;
}

function at(day: Date, hour: number, minute = 0): number {
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), hour, minute, 0, 0).getTime();
}

function tomorrow(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
}

const inMinutes = (now: Date, minutes: number) => Math.round((now.getTime() + minutes * 60_000) / 60_000) * 60_000;

export function alarmPresets(now: Date): TimePreset[] {
  return [
    { label: "In 5 minutes", at: inMinutes(now, 5) },
    { label: "In 15 minutes", at: inMinutes(now, 15) },
    { label: "In 1 hour", at: inMinutes(now, 60) },
    { label: "Tomorrow morning", at: at(tomorrow(now), 9) },
  ];
}

/** The Inbox's snooze choices that apply now; of equal times only the first is kept. */
export function snoozePresets(now: Date, firstDay = 1): TimePreset[] {
  const hour = now.getHours();
  const presets: TimePreset[] = [];
  if (hour < 5) presets.push({ label: "This morning", at: at(now, 9) });
  if (hour >= 5) {
    const later = new Date(now.getTime() + 3 * 3_600_000);
    const rounded = new Date(later.getFullYear(), later.getMonth(), later.getDate(), later.getHours() + (later.getMinutes() || later.getSeconds() || later.getMilliseconds() ? 1 : 0));
    if (rounded.getDate() === now.getDate() && rounded.getMonth() === now.getMonth() && rounded.getHours() < 17) presets.push({ label: "Later today", at: rounded.getTime() });
  }
  if (hour >= 5 && hour < 17) presets.push({ label: "This evening", at: at(now, 18) });
  presets.push({ label: "Tomorrow", at: at(tomorrow(now), 9) });
  const weekday = now.getDay();
  if (weekday >= 1 && weekday <= 4) presets.push({ label: "This weekend", at: at(nextWeekday(now, 6), 9) });
  presets.push({ label: "Next week", at: at(nextWeekday(now, firstDay), 9) });
  presets.push({ label: "In a month", at: at(addMonthsClamped(now, 1), 9) });
  return presets.filter((preset, i) => presets.findIndex((other) => other.at === preset.at) === i);
}
