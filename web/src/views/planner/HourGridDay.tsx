// One day of the hour grid: a row per hour, the day's timed events placed
// by their times, the current time on today, and a range drawn with the
// pointer (or a context menu) to create an event there.
import { useState, type PointerEvent as ReactPointerEvent } from "react";
import { clockLabelInZone, clockInZone } from "../../model/dates";
import type { CalendarEvent } from "../../stores/calendar";
import { followPointer } from "../../ui";
import { EventMenu, isPastEvent, type DayCalendar } from "./EventItem";
import { eventBlock, minuteAt, STEP_MINUTES } from "./eventTimes";
import type { WeekdayName } from "../../model/appState/types";

export interface HourGridShape {
  first: number;
  last: number;
  row: number;
}

export interface HourGridDayProps {
  week: number;
  day: WeekdayName;
  iso: string;
  todayIso: string;
  isToday: boolean;
  events: readonly CalendarEvent[];
  grid: HourGridShape;
  calendar: DayCalendar;
  dragOver: boolean;
  /** The day belongs to the first row shown, which the keyboard selection moves through. */
  firstRow: boolean;
  /** A range was drawn (or a context menu asked for one): minutes of the day. */
  onCreateRange(iso: string, start: number, end: number, point: { x: number; y: number }): void;
}

function TimedEvent({ event, props }: { event: CalendarEvent; props: HourGridDayProps }) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const { top, height } = eventBlock(event, props.iso, props.grid, props.calendar.zone);
  const past = props.calendar.dimPast && isPastEvent(event, props.iso, props.todayIso, props.calendar.now);
  const zone = props.calendar.zone;
  return (
    <div
      className={`planner-hour-event${past ? " planner-item--past" : ""}${props.calendar.highlighted === `event:${event.id}` ? " planner-item--dropped" : ""}`}
      data-planner-item="event"
      data-event-id={event.id}
      style={{ top, height, background: `${event.calendarColor}30`, borderLeft: `3px solid ${event.calendarColor}` }}
      title={`${event.title} (${clockLabelInZone(event.startDate, zone)} - ${clockLabelInZone(event.endDate, zone)})`}
      onPointerDown={(pointer) => {
        pointer.stopPropagation();
        props.calendar.pressEvent(pointer, event, props.iso);
      }}
      onDoubleClick={() => props.calendar.editEvent(event)}
      onContextMenu={(pointer) => {
        pointer.preventDefault();
        pointer.stopPropagation();
        setMenu({ x: pointer.clientX, y: pointer.clientY });
      }}
    >
      <span className="planner-event-title">{event.title}</span>
      {menu && <EventMenu event={event} point={menu} calendar={props.calendar} onClose={() => setMenu(null)} />}
    </div>
  );
}

export function HourGridDay(props: HourGridDayProps) {
  const { grid } = props;
  const [range, setRange] = useState<{ start: number; end: number } | null>(null);
  const hours = grid.last - grid.first;
  const offsetOf = (element: HTMLElement, y: number) => y - element.getBoundingClientRect().top;

  const onPointerDown = (press: ReactPointerEvent<HTMLDivElement>) => {
    if (press.button !== 0 || press.target !== press.currentTarget) return;
    const element = press.currentTarget;
    const anchor = minuteAt(offsetOf(element, press.clientY), grid);
    const span = (y: number) => {
      const at = minuteAt(offsetOf(element, y), grid);
      const start = Math.min(anchor, at);
      // At least one step, kept inside the grid.
      const end = Math.max(Math.max(anchor, at), start + STEP_MINUTES);
      return end > grid.last * 60 ? { start: grid.last * 60 - STEP_MINUTES, end: grid.last * 60 } : { start, end };
    };
    setRange(span(press.clientY));
    const stop = followPointer({
      move: (event) => setRange(span(event.clientY)),
      up: (event) => {
        stop();
        setRange(null);
        const drawn = span(event.clientY);
        props.onCreateRange(props.iso, drawn.start, drawn.end, { x: event.clientX, y: event.clientY });
      },
      cancel: () => {
        stop();
        setRange(null);
      },
    });
  };

  const now = clockInZone(props.calendar.now, props.calendar.zone);
  const nowMinute = now.hours * 60 + now.minutes;
  const nowShown = props.isToday && nowMinute >= grid.first * 60 && nowMinute <= grid.last * 60;
  return (
    <div
      className={`planner-hour-day${props.isToday ? " planner-day--today" : ""}${props.dragOver ? " planner-day--drag-over" : ""}`}
      data-planner-day={props.day}
      data-first-row={props.firstRow ? "" : undefined}
      data-planner-week={props.week}
      data-iso={props.iso}
      data-hour-grid="true"
      data-first-hour={grid.first}
      data-last-hour={grid.last}
      data-row-px={grid.row}
      style={{ height: hours * grid.row, backgroundSize: `100% ${grid.row}px` }}
      onPointerDown={onPointerDown}
      onContextMenu={(event) => {
        if (event.target !== event.currentTarget) return;
        event.preventDefault();
        const start = minuteAt(offsetOf(event.currentTarget, event.clientY), grid);
        props.onCreateRange(props.iso, start, Math.min(start + 60, 24 * 60), { x: event.clientX, y: event.clientY });
      }}
    >
      {props.events.filter((event) => !event.isAllDay).map((event) => (
        <TimedEvent key={`${event.calendarId}:${event.id}`} event={event} props={props} />
      ))}
      {nowShown && <div className="planner-now-line" style={{ top: ((nowMinute - grid.first * 60) / 60) * grid.row }} aria-hidden="true" />}
      {range && (
        <div
          className="planner-hour-range"
          style={{ top: ((range.start - grid.first * 60) / 60) * grid.row, height: ((range.end - range.start) / 60) * grid.row }}
          aria-hidden="true"
        />
      )}
    </div>
  );
}
