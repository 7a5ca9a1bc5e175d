// The New Event and Edit Event popovers: title, date, all day, times and,
// when more than one calendar takes new events, the calendar.
import { useState } from "react";
import type { CalendarInfo } from "../../stores/calendar";
import { Popover } from "../../ui";
import { MAX_EVENT_DATE, MIN_EVENT_DATE, validEventDate, type EventForm } from "./eventTimes";

export interface EventPopoverProps {
  mode: "new" | "edit";
  initial: EventForm;
  point: { x: number; y: number };
  writable: readonly CalendarInfo[];
  onSubmit(form: EventForm, calendarId: string): void;
  onClose(): void;
}

export function EventPopover({ mode, initial, point, writable, onSubmit, onClose }: EventPopoverProps) {
  const [form, setForm] = useState<EventForm>(initial);
  const [calendarId, setCalendarId] = useState(writable[0]?.id ?? "");
  const set = (patch: Partial<EventForm>) => setForm((f) => ({ ...f, ...patch }));
  const ready = validEventDate(form.date) && form.title.trim() !== "";
  const submit = () => {
    if (ready) onSubmit(form, calendarId);
  };
  const heading = mode === "new" ? "New Event" : "Edit Event";
  return (
    <Popover
      className="planner-event-popover"
      role="dialog"
      aria-label={heading}
      style={{ position: "fixed", left: Math.max(8, Math.min(point.x, window.innerWidth - 280)), top: Math.max(8, Math.min(point.y, window.innerHeight - 260)) }}
      onClose={onClose}
    >
      <div className="planner-event-popover-title">{heading}</div>
      <input
        autoFocus
        aria-label="Title"
        placeholder="Title"
        value={form.title}
        onChange={(e) => set({ title: e.target.value })}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            submit();
          }
        }}
      />
      <input type="date" aria-label="Date" min={MIN_EVENT_DATE} max={MAX_EVENT_DATE} value={form.date} onChange={(e) => set({ date: e.target.value })} />
      <label className="planner-event-allday">
        <input type="checkbox" checked={form.allDay} onChange={(e) => set({ allDay: e.target.checked })} />
        All day
      </label>
      {!form.allDay && (
        <div className="planner-event-times">
          <input type="time" aria-label="Start" value={form.start} onChange={(e) => set({ start: e.target.value })} />
          <input type="time" aria-label="End" value={form.end} onChange={(e) => set({ end: e.target.value })} />
        </div>
      )}
      {mode === "new" && writable.length > 1 && (
        <select aria-label="Calendar" value={calendarId} onChange={(e) => setCalendarId(e.target.value)}>
          {writable.map((c) => (
            <option key={c.id} value={c.id}>
              {c.title}
            </option>
          ))}
        </select>
      )}
      <div className="planner-event-actions">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" disabled={!ready} onClick={submit}>
          {mode === "new" ? "Create" : "Save"}
        </button>
      </div>
    </Popover>
  );
}
