// The inspector's schedule editor: a calendar post's time moved or removed,
// unless Zernio alone holds the post or it may already be live.
import { useState } from "react";
import { wallTimeInstant } from "../../model/socials/schedule";
import { sanitiseServiceText } from "../../model/socials/workspace/sanitise";
import type { WorkspaceRecord } from "../../model/socials/workspace/records";

export interface ScheduleEditing {
  reschedule(record: WorkspaceRecord, scheduledFor: string, timezone: string): Promise<void>;
  unschedule(record: WorkspaceRecord): Promise<void>;
}

const LIVE = ["publishing", "published", "partial"];
const LOCAL_MINUTE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/;

export function ScheduleEditor({ record, zone, editing }: { record: WorkspaceRecord; zone: string; editing: ScheduleEditing | undefined }) {
  const [value, setValue] = useState(record.scheduledFor?.slice(0, 16) ?? "");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const note =
    record.source === "remote"
      ? "Remote posts are managed in Zernio."
      : LIVE.includes(record.status)
        ? "Posts that may already be live cannot be rescheduled here."
        : !editing
          ? "Schedule editing is unavailable here."
          : null;
  const run = async (work: () => Promise<void>) => {
    setSaving(true);
    setError(null);
    try {
      await work();
    } catch (reason) {
      setError(reason instanceof Error && reason.message.trim() !== "" ? sanitiseServiceText(reason.message) : "The schedule could not be updated.");
    } finally {
      setSaving(false);
    }
  };
  const save = () => {
    if (!editing) return;
    if (!LOCAL_MINUTE.test(value)) return setError("Choose a valid date and time.");
    if (wallTimeInstant(value, zone) === null) return setError("That local time does not exist in this timezone. Choose another time.");
    void run(() => editing.reschedule(record, `${value}:00`, zone));
  };
  const disabled = note !== null || saving;
  return (
    <div className="socials-schedule-editor">
      <label>
        <span>Schedule time</span>
        <input type="datetime-local" aria-label="Schedule time" value={value} disabled={disabled} onChange={(event) => setValue(event.target.value)} />
      </label>
      <button type="button" className="dialog-button" disabled={disabled} onClick={save}>
        Save schedule
      </button>
      <button type="button" className="dialog-button" disabled={disabled} onClick={() => editing && void run(() => editing.unschedule(record))}>
        Unschedule
      </button>
      <p className="socials-panel-note">{saving ? "Updating schedule…" : (note ?? `${zone} local time`)}</p>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
