// The "Planner settings" popover: display switches, the first day, calendar
// mode, what a drop does, and the calendar rows.
import { useRef, useState } from "react";
import { useDismiss } from "../../ui";
import type { PlannerSettingKey, PlannerSettingValues } from "./plannerTypes";

export interface PlannerSettingsMenuProps {
  values: PlannerSettingValues;
  calendarAuthorized: boolean;
  onChange<K extends PlannerSettingKey>(key: K, value: PlannerSettingValues[K]): void;
  onRequestCalendarAccess(): void;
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

function Choice<T extends string>({ label, value, options, onChange }: { label: string; value: T; options: readonly [T, string][]; onChange: (value: T) => void }) {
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

export function PlannerSettingsMenu({ values, calendarAuthorized, onChange, onRequestCalendarAccess }: PlannerSettingsMenuProps) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss([root], () => setOpen(false), open);
  const weekendsShown = !WEEKEND.some((day) => values.hiddenPlannerDays.includes(day));
  // A stored first day other than Monday or Sunday stays as it is and is shown beside them.
  const firstDays: [string, string][] = [["Monday", "Monday"], ["Sunday", "Sunday"]];
  if (!["Monday", "Sunday"].includes(values.firstDay)) firstDays.push([values.firstDay, values.firstDay]);
  return (
    <div className="planner-settings" ref={root}>
      <button type="button" aria-label="Planner settings" title="Planner settings" aria-expanded={open} onClick={() => setOpen(!open)}>
        ⚙
      </button>
      {open && (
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
          <Toggle label="Two Weeks" on={values.twoWeekView} onChange={(on) => onChange("twoWeekView", on)} />
        </div>
      )}
    </div>
  );
}
