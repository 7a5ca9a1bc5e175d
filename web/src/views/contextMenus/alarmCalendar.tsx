// The alarm's calendar panel: a month of days from the week's first day and
// the chosen day's 96 quarter hours, scrolled to the first time still ahead
// (9:00 on other days). Choosing a time sends it.
import { useLayoutEffect, useRef, useState } from "react";
import { canGoBack, dayTimes, initialTimeIndex, monthGrid, sameDay, startOfDay, weekdayHeads } from "../../model/alarms";
import { withTime } from "./actions";
import type { CalendarEntry } from "./entries";
import type { EntryRunner } from "./MenuEntries";
import "./alarmEntries.css";

type Props = { entry: CalendarEntry; runner: EntryRunner; now?: () => number };

const monthOf = (date: Date) => new Date(date.getFullYear(), date.getMonth(), 1);

export function AlarmCalendar({ entry, runner, now = Date.now }: Props) {
  const moment = new Date(now());
  const [chosen, setChosen] = useState(() => startOfDay(moment));
  const [month, setMonth] = useState(() => monthOf(moment));
  const column = useRef<HTMLDivElement>(null);
  const scrollIndex = initialTimeIndex(chosen, moment);
  useLayoutEffect(() => {
    const list = column.current;
    const target = list?.children[scrollIndex] as HTMLElement | undefined;
    if (list && target) list.scrollTop = target.offsetTop - list.offsetTop;
    // Only a new day scrolls; the minutes passing do not.
  }, [chosen]);
  const shift = (months: number) => setMonth(new Date(month.getFullYear(), month.getMonth() + months, 1));
  const choose = (day: Date) => {
    setChosen(day);
    setMonth(monthOf(day));
  };
  return (
    <div className="alarm-calendar" role="group" aria-label={entry.label}>
      <div className="alarm-calendar-month">
        <div className="alarm-calendar-title">
          <button type="button" aria-label="Previous month" title="Previous month" disabled={!canGoBack(month, moment)} onClick={() => shift(-1)}>
            ‹
          </button>
          <span>{month.toLocaleDateString(undefined, { month: "long", year: "numeric" })}</span>
          <button type="button" aria-label="Next month" title="Next month" onClick={() => shift(1)}>
            ›
          </button>
        </div>
        <div className="alarm-calendar-days" role="grid">
          <div role="row" className="alarm-calendar-week">
            {weekdayHeads(entry.firstDay).map((head) => (
              <span key={head} role="columnheader" className="alarm-calendar-head">
                {head}
              </span>
            ))}
          </div>
          {monthGrid(month, entry.firstDay, moment).map((week) => (
            <div role="row" key={week[0]!.date.getTime()} className="alarm-calendar-week">
              {week.map((day) => (
                <button
                  key={day.date.getTime()}
                  type="button"
                  role="gridcell"
                  className={["alarm-calendar-day", day.inMonth ? "" : "outside", day.today ? "today" : ""].filter(Boolean).join(" ")}
                  aria-label={day.date.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" })}
                  aria-selected={sameDay(day.date, chosen)}
                  disabled={day.past}
                  onClick={() => choose(day.date)}
                >
                  {day.date.getDate()}
                </button>
              ))}
            </div>
          ))}
        </div>
      </div>
      <div className="alarm-calendar-times" ref={column} aria-label="Times">
        {dayTimes(chosen, moment).map((time, index) => (
          <button key={index} type="button" className="alarm-calendar-time" disabled={time.past} onClick={() => runner.choose(withTime(entry.choose, time.at), false)}>
            {new Date(time.at).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" })}
          </button>
        ))}
      </div>
    </div>
  );
}
