// The snooze's own date and time: a date no earlier than today, a time of
// day (9:00 unless changed) and "Set".
import { useState } from "react";
import { parseDayKey, todayKey } from "../../model/dates";
import { withTime } from "./actions";
import type { DateTimeEntry } from "./entries";
import type { EntryRunner } from "./MenuEntries";

type Props = { entry: DateTimeEntry; runner: EntryRunner; now?: () => number };

/** The local time a date field and a time field name, or null. */
export function snoozeTimeOf(dayKey: string, time: string): number | null {
  const day = parseDayKey(dayKey);
  const clock = /^(\d{2}):(\d{2})$/.exec(time);
  if (!day || !clock) return null;
  return new Date(day.year, day.month - 1, day.day, Number(clock[1]), Number(clock[2])).getTime();
}

export function SnoozeDateTime({ entry, runner, now = Date.now }: Props) {
  const moment = now();
  const today = todayKey(new Date(moment));
  const [date, setDate] = useState(today);
  const [time, setTime] = useState("09:00");
  const at = date >= today ? snoozeTimeOf(date, time) : null;
  const ready = at !== null && at > moment;
  return (
    <div className="context-menu-date-time" role="group" aria-label={entry.label}>
      <input type="date" aria-label="Date" min={today} value={date} onChange={(event) => setDate(event.target.value)} />
      <input type="time" aria-label="Time" value={time} onChange={(event) => setTime(event.target.value)} />
      <button type="button" disabled={!ready} onClick={() => ready && runner.choose(withTime(entry.choose, at), false)}>
        Set
      </button>
    </div>
  );
}
