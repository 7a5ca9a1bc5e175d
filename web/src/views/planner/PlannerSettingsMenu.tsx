// The "Planner settings" popover: display switches, the first day, calendar
// mode, what a drop does, and the calendar rows.
import { useRef, useState } from "react";
import { useDismiss } from "../../ui";
import type { CalendarInfo } from "../../stores/calendar";
import { hourLabel } from "./eventTimes";
import type { PlannerSettingKey, PlannerSettingValues } from "./plannerTypes";

export interface PlannerSettingsMenuProps {
  values: PlannerSettingValues;
  calendarAuthorized: boolean;
  calendars: readonly CalendarInfo[];
  onChange<K extends PlannerSettingKey>(key: K, value: PlannerSettingValues[K]): void;
  onRequestCalendarAccess(): void;
  onSyncCalendar(): void;
}

function HourChoice({ label, value, hours, onChange }: { label: string; value: number; hours: number[]; onChange: (hour: number) => void }) {
  return (
    <label className="planner-settings-row">
      <span>{label}</span>
      <select aria-label={label} value={value} onChange={(event) => onChange(Number(event.target.value))}>
        {hours.map((hour) => (
          <option key={hour} value={hour}>
            {hourLabel(hour)}
          </option>
        ))}
      </select>
    </label>
  );
}

function CalendarList({ calendars, selected, onChange, onBack }: { calendars: readonly CalendarInfo[]; selected: readonly string[]; onChange(ids: string[]): void; onBack(): void }) {
  return (
    <>
      <button type="button" role="menuitem" className="planner-settings-row" onClick={onBack}>
        ‹ Back
      </button>
      {calendars.map((calendar) => {
        const on = selected.includes(calendar.id);
        return (
          <button
            key={calendar.id}
            type="button"
            role="menuitemcheckbox"
            aria-checked={on}
            className="planner-settings-row"
            onClick={() => onChange(on ? selected.filter((id) => id !== calendar.id) : [...selected, calendar.id])}
          >
            <span>
              <span className="planner-event-dot" style={{ background: calendar.color }} aria-hidden="true" /> {calendar.title}
            </span>
            <span className="planner-settings-state">{on ? "✓" : ""}</span>
          </button>
        );
      })}
    </>
  );
}

const WEEKEND = ["Saturday", "Sunday"];

function Toggle({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  return (
    <button type="button" role="menuitemcheckbox" aria-checked={on} className="planner-settings-row" onClick={() => onChange(!on)}>
      <span>{label}</span>
      <span className="planner-settings-state">{on ? "ON" : "OFF"}</span>
    </button>
  );
}

export function Choice<T extends string>({ label, value, options, onChange }: { label: string; value: T; options: readonly [T, string][]; onChange: (value: T) => void }) {
  return (
    <div className="planner-settings-choice" role="group" aria-label={label}>
      <span>{label}</span>
      {options.map(([option, text]) => (
        <button key={option} type="button" role="menuitemradio" aria-checked={value === option} onClick={() => onChange(option)}>
          {text}
        </button>
      ))}
    </div>
  );
}

/** Monday and Sunday; a stored first day other than these stays as it is and is shown beside them. */
export function firstDayChoices(firstDay: string): [string, string][] {
  const choices: [string, string][] = [["Monday", "Monday"], ["Sunday", "Sunday"]];
  if (!["Monday", "Sunday"].includes(firstDay)) choices.push([firstDay, firstDay]);
  return choices;
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export function PlannerSettingsMenu({ values, calendarAuthorized, calendars, onChange, onRequestCalendarAccess, onSyncCalendar }: PlannerSettingsMenuProps) {
  const [open, setOpen] = useState(false);
  const [calendarList, setCalendarList] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  const weekendsShown = !WEEKEND.some((day) => values.hiddenPlannerDays.includes(day));
  const firstDays = firstDayChoices(values.firstDay);
  return (
    <div className="planner-settings" ref={root}>
      <button type="button" aria-label="Planner settings" title="Planner settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⚙
      </button>
      {open && calendarList && (
        <div role="menu" aria-label="Calendars" className="planner-menu planner-settings-menu">
          <CalendarList calendars={calendars} selected={values.selectedCalendarIds} onChange={(ids) => onChange("selectedCalendarIds", ids)} onBack={() => setCalendarList(false)} />
        </div>
      )}
      {open && !calendarList && (
        <div role="menu" aria-label="Planner settings" className="planner-menu planner-settings-menu">
          <Toggle label="All projects" on={values.plannerShowAllProjects} onChange={(on) => onChange("plannerShowAllProjects", on)} />
          <Toggle label="Day Numbers" on={values.showDayNumbers} onChange={(on) => onChange("showDayNumbers", on)} />
          <Toggle label="Focus mode" on={values.focusMode} onChange={(on) => onChange("focusMode", on)} />
          <Toggle
            label="Weekends"
            on={weekendsShown}
            onChange={(on) =>
              onChange("hiddenPlannerDays", on ? values.hiddenPlannerDays.filter((day) => !WEEKEND.includes(day)) : [...new Set([...values.hiddenPlannerDays, ...WEEKEND])])
            }
          />
          <Toggle label="Planner at Bottom" on={values.plannerAtBottom} onChange={(on) => onChange("plannerAtBottom", on)} />
          <Choice label="First Day" value={values.firstDay} options={firstDays} onChange={(day) => onChange("firstDay", day)} />
          <Toggle label="Calendar" on={values.calendarMode} onChange={(on) => onChange("calendarMode", on)} />
          <Choice
            label="When adding"
            value={values.plannerDropDefault}
            options={[["ask", "Ask"], ["repeat", "Every week"], ["once", "Once"]] as const}
            onChange={(mode) => onChange("plannerDropDefault", mode)}
          />
          {!calendarAuthorized && (
            <button type="button" role="menuitem" className="planner-settings-row" onClick={onRequestCalendarAccess}>
              Connect Calendar
            </button>
          )}
          <Toggle label="Events" on={values.calendarEnabled} onChange={(on) => onChange("calendarEnabled", on)} />
          {values.calendarEnabled && (
            <>
              <Toggle label="Hours" on={values.showHourView} onChange={(on) => onChange("showHourView", on)} />
              <Toggle label="Auto Fit" on={values.plannerHourAutoFit} onChange={(on) => onChange("plannerHourAutoFit", on)} />
              {!values.plannerHourAutoFit && (
                <>
                  <HourChoice label="From" value={values.plannerHourStart} hours={range(0, 23)} onChange={(hour) => onChange("plannerHourStart", hour)} />
                  <HourChoice label="To" value={values.plannerHourEnd} hours={range(1, 24)} onChange={(hour) => onChange("plannerHourEnd", hour)} />
                </>
              )}
              <Toggle label="Files at Bottom" on={values.filesAtBottom} onChange={(on) => onChange("filesAtBottom", on)} />
              <Toggle label="Projects at Bottom" on={values.collectionsAtBottom} onChange={(on) => onChange("collectionsAtBottom", on)} />
              <Toggle label="Dim Past" on={values.dimPastEvents} onChange={(on) => onChange("dimPastEvents", on)} />
              <Choice
                label="Create Event"
                value={values.eventCreateMode}
                options={[["inline", "Inline"], ["quick", "Quick"], ["full", "Full"]] as const}
                onChange={(mode) => onChange("eventCreateMode", mode)}
              />
              <button type="button" role="menuitem" className="planner-settings-row" onClick={() => setCalendarList(true)}>
                <span>Calendars</span>
                <span className="planner-settings-state">{`${calendars.filter((c) => values.selectedCalendarIds.includes(c.id)).length}/${calendars.length}`}</span>
              </button>
              <button type="button" role="menuitem" className="planner-settings-row" onClick={onSyncCalendar}>
                Sync Calendar
              </button>
            </>
          )}
          <Toggle label="Two Weeks" on={values.twoWeekView} onChange={(on) => onChange("twoWeekView", on)} />
        </div>
      )}
    </div>
  );
}
