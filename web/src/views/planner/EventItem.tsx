// One calendar event in a day's list: a dot in its calendar's colour, its
// time or "All day", and its title; dragged to another day, edited on a
// double-click, and edited or deleted from its menu.
import { useState, type PointerEvent as ReactPointerEvent } from "react";
import { clockLabelInZone } from "../../model/dates";
import type { CalendarEvent } from "../../stores/calendar";
import { ContextMenu, MenuItem } from "../../ui";

export interface DayCalendar {
  zone: string;
  now: number;
  dimPast: boolean;
  /** The item dropped last, outlined for a moment. */
  highlighted: string | null;
  editEvent(event: CalendarEvent): void;
  deleteEvent(event: CalendarEvent): void;
  pressEvent(pointer: ReactPointerEvent, event: CalendarEvent, fromIso: string): void;
}

/** Events of earlier days, and of today once they have ended, are past. */
export const isPastEvent = (event: CalendarEvent, iso: string, todayIso: string, now: number) => iso < todayIso || (iso === todayIso && Date.parse(event.endDate) <= now);

export const eventTooltip = (event: CalendarEvent) => (event.location ? `${event.title} — ${event.location}` : event.title);

export function EventMenu({ event, point, calendar, onClose }: { event: CalendarEvent; point: { x: number; y: number }; calendar: DayCalendar; onClose(): void }) {
  return (
    <ContextMenu x={point.x} y={point.y} onClose={onClose} label="Event actions">
      <MenuItem onSelect={() => { onClose(); calendar.editEvent(event); }}>Edit Event</MenuItem>
      <MenuItem onSelect={() => { onClose(); calendar.deleteEvent(event); }}>Delete Event</MenuItem>
    </ContextMenu>
  );
}

export function EventItem({ event, iso, todayIso, calendar }: { event: CalendarEvent; iso: string; todayIso: string; calendar: DayCalendar }) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const past = calendar.dimPast && isPastEvent(event, iso, todayIso, calendar.now);
  return (
    <li
      className={`planner-item planner-item--event${past ? " planner-item--past" : ""}${calendar.highlighted === `event:${event.id}` ? " planner-item--dropped" : ""}`}
      data-planner-item="event"
      data-event-id={event.id}
      title={eventTooltip(event)}
      onPointerDown={(pointer) => calendar.pressEvent(pointer, event, iso)}
      onDoubleClick={() => calendar.editEvent(event)}
      onContextMenu={(pointer) => {
        pointer.preventDefault();
        pointer.stopPropagation();
        setMenu({ x: pointer.clientX, y: pointer.clientY });
      }}
    >
      <span className="planner-event-dot" style={{ background: event.calendarColor }} aria-hidden="true" />
      <span className="planner-event-time">{event.isAllDay ? "All day" : clockLabelInZone(event.startDate, calendar.zone)}</span>
      <span className="planner-event-title">{event.title}</span>
      {menu && <EventMenu event={event} point={menu} calendar={calendar} onClose={() => setMenu(null)} />}
    </li>
  );
}
