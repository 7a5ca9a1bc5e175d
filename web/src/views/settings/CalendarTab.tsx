// The Calendar tab: access to the desktop's calendars, which of them show, and the zone events are read in.
import { useEffect, useState } from "react";
import { isTimeZone } from "../../model/dates";
import { Row, Section, SwitchRow } from "./controls";
import type { SettingsValues } from "./GeneralTab";
import type { SettingsServices } from "./services";

interface CalendarEntry {
  id: string;
  title: string;
  source: string;
  color: string;
}

const ACCESS_LINES: Record<string, { line: string; button: string }> = {
  denied: { line: "Calendar access denied. Enable calendar access for Velmar in Settings -> Privacy -> Calendars.", button: "Check Again" },
  writeOnly: { line: "Calendar needs Full Access, not Add Events Only.", button: "Check Again" },
  restricted: { line: "Calendar access is restricted by the system.", button: "Connect Calendar" },
  error: { line: "Calendar access check failed.", button: "Connect Calendar" },
};

function calendarsOf(value: unknown): CalendarEntry[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((item) => {
    const v = (typeof item === "object" && item !== null ? item : {}) as Record<string, unknown>;
    if (typeof v.id !== "string") return [];
    return [{ id: v.id, title: String(v.title ?? v.id), source: String(v.source ?? ""), color: typeof v.color === "string" ? v.color : "#888" }];
  });
}

const ZONES: readonly string[] = typeof Intl.supportedValuesOf === "function" ? Intl.supportedValuesOf("timeZone") : [];

export function CalendarTab({ active, calendar, settings, onChange }: SettingsValues & { active: boolean; calendar: SettingsServices["calendar"] }) {
  const [status, setStatus] = useState<string | null>(null);
  const [calendars, setCalendars] = useState<CalendarEntry[]>([]);
  const savedZone = typeof settings.calendarTimezone === "string" ? settings.calendarTimezone : "UTC";
  const [zone, setZone] = useState(savedZone);
  useEffect(() => setZone(savedZone), [savedZone]);

  const check = async () => {
    try {
      const answer = await calendar.status();
      setStatus(typeof answer === "string" ? answer : String((answer as { status?: unknown } | null)?.status ?? "error"));
    } catch (reason) {
      console.error("Calendar access:", reason);
      setStatus("error");
    }
  };

  useEffect(() => {
    if (active) void check();
  }, [active]);

  useEffect(() => {
    if (!active || status !== "authorized") return;
    calendar.calendars().then(
      (list) => setCalendars(calendarsOf(list)),
      (reason: unknown) => console.error("Calendars:", reason),
    );
  }, [active, status]);

  const connect = async () => {
    try {
      await calendar.requestAccess();
    } catch (reason) {
      console.error("Calendar access:", reason);
    }
    await check();
  };

  if (status !== "authorized") {
    const shown = (status && ACCESS_LINES[status]) || { line: "Not connected", button: "Connect Calendar" };
    return (
      <Section title="Calendar">
        <Row label={shown.line}>
          <button type="button" className="dialog-button" disabled={status === null} onClick={() => void connect()}>
            {shown.button}
          </button>
        </Row>
      </Section>
    );
  }

  const selected = new Set(Array.isArray(settings.selectedCalendarIds) ? (settings.selectedCalendarIds as string[]) : []);
  const enabled = settings.calendarEnabled === true;
  return (
    <Section title="Calendar">
      <Row label="Connected to Calendar">
        <button type="button" className="dialog-button" onClick={() => onChange({ calendarEnabled: false, selectedCalendarIds: [] })}>
          Disconnect
        </button>
      </Row>
      <SwitchRow label="Show calendar events" checked={enabled} onChange={(next) => onChange({ calendarEnabled: next })} />
      {enabled ? (
        <div className="settings-calendars" role="group" aria-label="Calendars">
          <div className="settings-row-label">Calendars</div>
          {calendars.length === 0 ? <p className="settings-muted">No calendars found</p> : null}
          {calendars.map((entry) => (
            <label key={entry.id} className="settings-calendar">
              <input
                type="checkbox"
                checked={selected.has(entry.id)}
                onChange={() => {
                  const next = new Set(selected);
                  if (next.has(entry.id)) next.delete(entry.id);
                  else next.add(entry.id);
                  onChange({ selectedCalendarIds: [...next] });
                }}
              />
              <span className="settings-calendar-dot" style={{ background: entry.color }} />
              <span>{entry.title}</span>
              <span className="settings-muted">{entry.source}</span>
            </label>
          ))}
        </div>
      ) : null}
      <Row label="Timezone">
        <input
          aria-label="Timezone"
          list="settings-time-zones"
          value={zone}
          onChange={(event) => setZone(event.target.value)}
          onBlur={() => {
            const typed = zone.trim();
            // The field shows what is kept: the trimmed name, or the saved zone.
            if (typed !== "" && isTimeZone(typed)) {
              setZone(typed);
              if (typed !== savedZone) onChange({ calendarTimezone: typed });
            } else setZone(savedZone);
          }}
        />
        <datalist id="settings-time-zones">
          {ZONES.map((name) => (
            <option key={name} value={name} />
          ))}
        </datalist>
      </Row>
    </Section>
  );
}
