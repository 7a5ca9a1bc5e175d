// The Events module: today's events, the next four days, or the week's
// counts, from the calendars the module is filtered to (all when none).
import { useEffect, useRef, useState } from "react";
import { addDays, clockLabelInZone } from "../../model/dates";
import type { CalendarEvent, CalendarInfo } from "../../stores/calendar";
import { useDismiss } from "../../ui";
import { updatePlannerModule, type PlannerModule } from "./plannerModules";
import { weekdaysFrom } from "./plannerDays";

export interface EventsModuleCalendar {
  connected: boolean;
  eventsByDate: Readonly<Record<string, readonly CalendarEvent[]>>;
  calendars: readonly CalendarInfo[];
  todayIso: string;
  /** The first date of this week. */
  weekStart: string;
  firstDay: string;
  zone: string;
}

/** How often the module reads the clock again to show ended events as past. */
export const EVENTS_CLOCK_MS = 60_000;

function useEventsClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), EVENTS_CLOCK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const VIEWS = [["today", "Today"], ["upcoming", "Upcoming"], ["week", "Week"]] as const;
const headingOf = (iso: string, todayIso: string) => {
  if (iso === todayIso) return "Today";
  if (iso === addDays(todayIso, 1)) return "Tomorrow";
  return new Date(`${iso}T12:00:00Z`).toLocaleDateString("en-US", { weekday: "long", month: "short", day: "numeric", timeZone: "UTC" });
};

function EventRow({ event, calendar, now }: { event: CalendarEvent; calendar: EventsModuleCalendar; now: number }) {
  const past = Date.parse(event.endDate) <= now;
  return (
    <li className={`planner-module-event${past ? " planner-item--past" : ""}`} title={event.title}>
      <span className="planner-event-dot" style={{ background: event.calendarColor }} aria-hidden="true" />
      <span className="planner-event-time">{event.isAllDay ? "All day" : clockLabelInZone(event.startDate, calendar.zone)}</span>
      <span className="planner-event-title">{event.title}</span>
    </li>
  );
}

function EventsSettings({ module, calendar, modules, onModulesChange }: { module: PlannerModule; calendar: EventsModuleCalendar; modules: readonly PlannerModule[]; onModulesChange(modules: PlannerModule[]): void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  const view = module.eventsViewMode ?? "today";
  const filter = module.eventsCalendarIds ?? [];
  const change = (patch: Partial<PlannerModule>) => onModulesChange(updatePlannerModule(modules, module.id, patch));
  return (
    <div className="planner-module-settings" ref={root}>
      <button type="button" aria-label="Events settings" title="Events settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⚙
      </button>
      {open && (
        <div role="menu" aria-label="Events settings" className="planner-menu">
          <div className="planner-settings-choice" role="group" aria-label="View">
            <span>View</span>
            {VIEWS.map(([mode, text]) => (
              <button key={mode} type="button" role="menuitemradio" aria-checked={view === mode} onClick={() => change({ eventsViewMode: mode })}>
                {text}
              </button>
            ))}
          </div>
          <div className="planner-menu-label">Filter Calendars</div>
          {calendar.calendars.map((c) => {
            const on = filter.includes(c.id);
            return (
              <button key={c.id} type="button" role="menuitemcheckbox" aria-checked={on} onClick={() => change({ eventsCalendarIds: on ? filter.filter((id) => id !== c.id) : [...filter, c.id] })}>
                {c.title}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

export function EventsModule(props: { module: PlannerModule; calendar: EventsModuleCalendar; modules: readonly PlannerModule[]; onModulesChange(modules: PlannerModule[]): void }) {
  const { module, calendar } = props;
  const now = useEventsClock();
  const filter = module.eventsCalendarIds ?? [];
  const on = (iso: string) => (calendar.eventsByDate[iso] ?? []).filter((event) => filter.length === 0 || filter.includes(event.calendarId));
  const any = Object.keys(calendar.eventsByDate).some((iso) => on(iso).length > 0);
  const view = module.eventsViewMode ?? "today";
  let body;
  if (!calendar.connected) body = <p className="planner-events-empty">Calendar not connected</p>;
  else if (!any) body = <p className="planner-events-empty">No events</p>;
  else if (view === "today") {
    const today = on(calendar.todayIso);
    body = today.length === 0 ? <p className="planner-events-empty">No events today</p> : <ul>{today.map((e) => <EventRow key={`${e.calendarId}:${e.id}`} event={e} calendar={calendar} now={now} />)}</ul>;
  } else if (view === "upcoming") {
    body = [0, 1, 2, 3].map((offset) => {
      const iso = addDays(calendar.todayIso, offset);
      const list = on(iso);
      return (
        <div key={iso} className="planner-events-day">
          <header>{headingOf(iso, calendar.todayIso)}</header>
          {list.length === 0 ? <p>—</p> : <ul>{list.map((e) => <EventRow key={`${e.calendarId}:${e.id}`} event={e} calendar={calendar} now={now} />)}</ul>}
        </div>
      );
    });
  } else {
    body = (
      <>
        <header>This Week</header>
        <ul>
          {weekdaysFrom(calendar.firstDay).map((day, place) => {
            const count = on(addDays(calendar.weekStart, place)).length;
            return (
              <li key={day} className="planner-events-count">
                <span>{day}</span> <span>{count === 0 ? "·" : `${count} ${count === 1 ? "event" : "events"}`}</span>
              </li>
            );
          })}
        </ul>
      </>
    );
  }
  return (
    <div className="planner-events-module">
      <EventsSettings {...props} />
      {body}
    </div>
  );
}
