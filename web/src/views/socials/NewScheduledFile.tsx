// The workspace's "New scheduled file" form: a title, a folder and a time,
// handed to the frame, which makes the file with that schedule ready.
import { useState } from "react";
import { newPostProblem } from "../../model/socials/workspace/newPost";
import { sanitiseServiceText } from "../../model/socials/workspace/sanitise";
import { wallTimeInstant } from "../../model/socials/schedule";

export interface NewScheduledFileRequest {
  title: string;
  /** The folder's path. */
  folder: string;
  scheduledFor: string;
  timezone: string;
  startIso: string;
}

export interface FolderChoice {
  path: string;
  name: string;
}

export interface NewScheduledFileProps {
  date: string;
  today: string;
  defaultTime: string;
  timezone: string;
  folders: readonly FolderChoice[];
  preferredFolder: string | null;
  now(): number;
  create(request: NewScheduledFileRequest): Promise<void>;
  onDone(): void;
}

export function NewScheduledFile(props: NewScheduledFileProps) {
  const folders = props.folders.filter((folder) => folder.path.trim() !== "");
  const [title, setTitle] = useState("");
  const [folder, setFolder] = useState(() => (folders.some((f) => f.path === props.preferredFolder) ? props.preferredFolder! : (folders[0]?.path ?? "")));
  const [date, setDate] = useState(props.date);
  const [time, setTime] = useState(props.defaultTime);
  const [timezone, setTimezone] = useState(props.timezone);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fields = { title, folder, date, time, timezone: timezone.trim() };
  const problem = newPostProblem(fields, folders.map((f) => f.path), props.now());

  const submit = async () => {
    if (problem !== null) return;
    setCreating(true);
    setError(null);
    const scheduledFor = `${date}T${time}:00`;
    try {
      await props.create({ title: title.trim(), folder, scheduledFor, timezone: fields.timezone, startIso: new Date(wallTimeInstant(scheduledFor, fields.timezone)!).toISOString() });
      props.onDone();
    } catch (reason) {
      setError(reason instanceof Error && reason.message.trim() !== "" ? sanitiseServiceText(reason.message) : "The scheduled file could not be created.");
      setCreating(false);
    }
  };
  return (
    <form aria-label="New scheduled file" className="socials-new-post" onSubmit={(event) => (event.preventDefault(), void submit())}>
      <p className="socials-panel-note">Calendar action</p>
      <h3>New scheduled file</h3>
      <p className="socials-panel-note">Create the file now and prefill its Socials schedule.</p>
      <label>
        <span>Post title</span>
        <input type="text" aria-label="Post title" value={title} disabled={creating} onChange={(event) => setTitle(event.target.value)} />
      </label>
      <label>
        <span>Folder</span>
        {folders.length === 0 ? (
          <span className="socials-panel-note">No folders available</span>
        ) : (
          <select aria-label="Folder" value={folder} disabled={creating} onChange={(event) => setFolder(event.target.value)}>
            {folders.map((f) => (
              <option key={f.path} value={f.path}>
                {f.name}
              </option>
            ))}
          </select>
        )}
      </label>
      <label>
        <span>Schedule date</span>
        <input type="date" aria-label="Schedule date" min={props.today} value={date} disabled={creating} onChange={(event) => setDate(event.target.value)} />
      </label>
      <label>
        <span>Schedule time</span>
        <input type="time" aria-label="Schedule time" value={time} disabled={creating} onChange={(event) => setTime(event.target.value)} />
      </label>
      <label>
        <span>Timezone</span>
        <input type="text" aria-label="Timezone" value={timezone} disabled={creating} onChange={(event) => setTimezone(event.target.value)} />
      </label>
      <p className={problem ? "settings-error" : "socials-panel-note"}>{problem ?? `${fields.timezone} local time. The file will open with this schedule ready in Socials.`}</p>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={props.onDone}>
          Cancel
        </button>
        <button type="submit" className="dialog-button primary" disabled={creating || problem !== null}>
          {creating ? "Creating…" : "Create file"}
        </button>
      </div>
    </form>
  );
}
