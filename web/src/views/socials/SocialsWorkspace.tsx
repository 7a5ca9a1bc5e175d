// Every social post of the library on a month calendar, the latest activity,
// and an inspector for the selected post. The frame gathers the posts; this
// view merges and shows them.
import { useMemo, useState } from "react";
import { DialogOverlay } from "../../ui";
import "./socialsStatus.css";
import "./socials.css";
import { socialPlatformName } from "../../model/documents/socialPlatforms";
import type { ZernioAccount } from "../../model/socials/accounts";
import { monthGrid, monthRange, shiftMonth, workspaceZone } from "../../model/socials/workspace/calendar";
import { activityOf, deliveryNetworkName, deliveryRows, distinctErrors } from "../../model/socials/workspace/inspector";
import { mergeRecords, summarise, WORKSPACE_STATUS_LABELS, type CalendarItem, type LocalEntry, type RemotePost, type WorkspaceRecord } from "../../model/socials/workspace/records";
import { sanitiseServiceText } from "../../model/socials/workspace/sanitise";
import { wallTimeInstant, wallTimeOf } from "../../model/socials/schedule";
import { newPostDay } from "../../model/socials/workspace/newPost";
import { metricTexts, networkLines, postAnalytics, type ZernioAnalytics } from "../../model/socials/analytics";
import { NewScheduledFile, type FolderChoice, type NewScheduledFileRequest } from "./NewScheduledFile";
import { ScheduleEditor, type ScheduleEditing } from "./ScheduleEditor";

export type WorkspaceSync = "syncing" | "loading" | "failed" | "current";

export interface SocialsWorkspaceProps {
  items: readonly CalendarItem[];
  entries: readonly LocalEntry[];
  remote: readonly RemotePost[];
  accounts: readonly ZernioAccount[];
  timezone: string | undefined;
  sync: WorkspaceSync;
  syncError: string | null;
  /** Null while the workspace can be used; else why not. */
  unavailable: string | null;
  now(): number;
  onSync(): void;
  onClose(): void;
  onOpenFile(path: string): void;
  openUrl(url: string): void;
  /** Zernio's analytics of the shown range, when they were asked for. */
  analytics?: { result: ZernioAnalytics | null; loading: boolean; error: string | null; loadedAt: number | null };
  /** Hears the month shown, as its first and last day, whenever it changes. */
  onMonthChange?(range: { from: string; to: string }): void;
  /** Moves or removes a post's time; absent where the frame offers no rescheduling. */
  editing?: ScheduleEditing;
  /** Retries a post's failed destinations. */
  onRetry?(record: WorkspaceRecord): Promise<void>;
  /** Creates scheduled files; absent where files cannot be created. */
  creating?: {
    folders: readonly FolderChoice[];
    preferredFolder: string | null;
    defaultTime: string;
    create(request: NewScheduledFileRequest): Promise<void>;
  };
}

const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const SYNC_TEXT: Record<WorkspaceSync, string> = { syncing: "Syncing…", loading: "Loading…", failed: "Sync failed", current: "Up to date" };

const format = (instant: number, zone: string, options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(undefined, { ...options, timeZone: zone }).format(instant);

function scheduleText(record: WorkspaceRecord, zone: string): string {
  const recordZone = workspaceZone(record.timezone ?? zone);
  if (record.scheduledFor) {
    const at = wallTimeInstant(record.scheduledFor.slice(0, 16), recordZone);
    if (at === null) return "Schedule unavailable";
    return `${format(at, recordZone, { dateStyle: "medium" })}, ${format(at, recordZone, { timeStyle: "short" })}`;
  }
  return record.status === "published" || record.status === "partial" ? "Published without a calendar schedule" : "No calendar schedule";
}

export function SocialsWorkspace(props: SocialsWorkspaceProps) {
  const zone = workspaceZone(props.timezone);
  const [month, showMonth] = useState(() => wallTimeOf(props.now(), zone).slice(0, 7));
  const setMonth = (next: string) => {
    showMonth(next);
    const { first, last } = monthRange(next);
    props.onMonthChange?.({ from: first, to: last });
  };
  const [selected, setSelected] = useState<string | null>(null);
  const [newPostOn, setNewPostOn] = useState<string | null>(null);
  const creating = props.creating;
  const today = wallTimeOf(props.now(), zone).slice(0, 10);
  const records = useMemo(() => mergeRecords(props.items, props.entries, props.remote), [props.items, props.entries, props.remote]);
  const summary = summarise(records);
  const days = monthGrid(month, props.items, zone, props.now());
  const chosen = records.find((record) => record.key === selected) ?? null;
  const syncText = props.unavailable !== null ? "Unavailable" : SYNC_TEXT[props.sync];
  const monthLabel = format(Date.parse(`${month}-15T12:00:00Z`), "UTC", { month: "long", year: "numeric" });
  const recordOf = (item: CalendarItem) => records.find((record) => record.item === item)?.key ?? item.key;

  let body;
  if (props.unavailable !== null) {
    body = (
      <div className="socials-workspace-empty">
        <h3>Socials workspace unavailable</h3>
        <p>{props.unavailable}</p>
      </div>
    );
  } else if (records.length === 0 && props.sync === "loading") {
    body = (
      <div className="socials-workspace-empty">
        <h3>Loading Socials workspace</h3>
        <p>Collecting scheduled posts, delivery state, and analytics…</p>
      </div>
    );
  } else if (records.length === 0 && !creating) {
    body = (
      <div className="socials-workspace-empty">
        <h3>No social posts yet</h3>
        <p>Schedule a post from a file’s Socials panel and it will appear here.</p>
      </div>
    );
  } else {
    body = (
      <div className="socials-workspace-body">
        <section aria-label="Calendar" className="socials-calendar">
          <div className="socials-calendar-head">
            <button type="button" className="dialog-button" aria-label="Previous month" onClick={() => setMonth(shiftMonth(month, -1))}>
              ‹
            </button>
            <button type="button" className="dialog-button" onClick={() => setMonth(wallTimeOf(props.now(), zone).slice(0, 7))}>
              Today
            </button>
            <button type="button" className="dialog-button" aria-label="Next month" onClick={() => setMonth(shiftMonth(month, 1))}>
              ›
            </button>
            <h3>{monthLabel}</h3>
            <span className="socials-panel-note">{zone}</span>
          </div>
          <div className="socials-calendar-grid" role="grid">
            {WEEKDAYS.map((day) => (
              <div key={day} role="columnheader" className="socials-calendar-weekday">
                {day}
              </div>
            ))}
            {days.map((day) => (
              <div
                key={day.day}
                role="gridcell"
                data-day={day.day}
                className={`socials-calendar-day${day.inMonth ? "" : " socials-calendar-day--outside"}${day.today ? " socials-calendar-day--today" : ""}`}
                // The day's empty area is a larger target for its create button; its posts keep their own clicks.
                onClick={creating ? (event) => (event.target as Element).closest("button") === null && setNewPostOn(day.day) : undefined}
              >
                <span className="socials-calendar-date">{Number(day.day.slice(8))}</span>
                {creating ? (
                  <button
                    type="button"
                    className="socials-calendar-create"
                    aria-label={`Create scheduled file for ${format(Date.parse(`${day.day}T12:00:00Z`), "UTC", { weekday: "long", month: "long", day: "numeric", year: "numeric" })}`}
                    onClick={() => setNewPostOn(day.day)}
                  >
                    +
                  </button>
                ) : null}
                {day.items.map((item) => (
                  <button key={item.key} type="button" className="socials-calendar-item" aria-pressed={selected === recordOf(item)} onClick={() => setSelected(recordOf(item))}>
                    <span className={`socials-status-dot socials-status--${item.status}`} aria-hidden />
                    {`${format(Date.parse(item.startIso), zone, { hour: "2-digit", minute: "2-digit", hour12: false })} ${item.title}`}
                    {item.source === "remote" ? (
                      <span className="socials-remote-mark" title="Zernio workspace">
                        {" ↗"}
                      </span>
                    ) : null}
                  </button>
                ))}
              </div>
            ))}
          </div>
        </section>
        <section aria-label="Recent activity" className="socials-recent">
          <h3>
            Recent activity <span className="socials-panel-note">{records.length}</span>
          </h3>
          <ul>
            {records.slice(0, 12).map((record) => (
              <li key={record.key}>
                <button type="button" className="socials-recent-item" aria-pressed={selected === record.key} onClick={() => setSelected(record.key)}>
                  <span>{record.title}</span>
                  <span className="socials-panel-note">
                    {record.activityAt === null ? record.activityLabel : `${record.activityLabel} · ${format(record.activityAt, zone, { month: "short", day: "numeric" })}, ${format(record.activityAt, zone, { hour: "2-digit", minute: "2-digit", hour12: false })}`}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
        {creating && newPostOn !== null ? (
          <NewScheduledFile
            key={newPostOn}
            date={newPostOn}
            today={today}
            defaultTime={creating.defaultTime}
            timezone={zone}
            folders={creating.folders}
            preferredFolder={creating.preferredFolder}
            now={props.now}
            create={creating.create}
            onDone={() => setNewPostOn(null)}
          />
        ) : (
          <Inspector record={chosen} accounts={props.accounts} zone={zone} onOpenFile={props.onOpenFile} openUrl={props.openUrl} editing={props.editing} onRetry={props.onRetry} canCreate={creating !== undefined} analytics={props.analytics} />
        )}
      </div>
    );
  }

  return (
    <DialogOverlay className="socials-workspace" aria-label="Socials workspace" onRequestClose={props.onClose}>
      <header className="socials-workspace-header">
        <h2>Socials workspace</h2>
        <p className="socials-panel-note">Velmar schedules. Zernio publishes and reports delivery.</p>
        <span className="socials-workspace-sync">{syncText}</span>
        {creating && props.unavailable === null ? (
          <button type="button" className="dialog-button" onClick={() => setNewPostOn(newPostDay(month, creating.defaultTime, zone, props.now()))}>
            New post
          </button>
        ) : null}
        <button type="button" className="dialog-button" aria-label="Sync Socials workspace" disabled={props.unavailable !== null || props.sync === "syncing"} onClick={props.onSync}>
          ⟳
        </button>
        <button type="button" className="dialog-button" aria-label="Close Socials workspace" onClick={props.onClose}>
          ×
        </button>
      </header>
      {props.syncError ? (
        <p className="settings-error" role="alert">
          {sanitiseServiceText(props.syncError)}
        </p>
      ) : null}
      {props.unavailable === null ? (
        <div className="socials-workspace-summary">
          <span>{summary.total}</span>
          {summary.chips.map((chip) => (
            <span key={chip.status} className={`socials-chip socials-status--${chip.status}`} title={chip.tooltip}>
              {`${WORKSPACE_STATUS_LABELS[chip.status]} ${chip.count}`}
            </span>
          ))}
          <span>{summary.issues}</span>
        </div>
      ) : null}
      {body}
    </DialogOverlay>
  );
}

interface InspectorProps {
  record: WorkspaceRecord | null;
  accounts: readonly ZernioAccount[];
  zone: string;
  onOpenFile(path: string): void;
  openUrl(url: string): void;
  editing: ScheduleEditing | undefined;
  onRetry: ((record: WorkspaceRecord) => Promise<void>) | undefined;
  canCreate: boolean;
  analytics: SocialsWorkspaceProps["analytics"];
}

function Inspector(props: InspectorProps) {
  const { record, zone } = props;
  if (!record)
    return (
      <section aria-label="Inspector" className="socials-inspector">
        <h3>Select a post</h3>
        <p className="socials-panel-note">{props.canCreate ? "Choose a post to inspect it, or create one from any calendar day." : "Choose a post on the calendar to inspect its delivery and analytics."}</p>
      </section>
    );
  const rows = deliveryRows(record, props.accounts);
  const errors = distinctErrors(record, rows);
  const schedule = scheduleText(record, zone);
  const activity = activityOf(record, rows, schedule);
  const filePath = record.filePath;
  return (
    <section aria-label="Inspector" className="socials-inspector">
      <p className="socials-panel-note">Selected post</p>
      <h3>{record.title}</h3>
      <span className={`socials-status-badge socials-status--${record.status}`}>{WORKSPACE_STATUS_LABELS[record.status]}</span>
      <p className="socials-panel-note">{record.source === "local" ? "Velmar file" : "Zernio workspace"}</p>
      <p>
        {schedule} <span className="socials-panel-note">{workspaceZone(record.timezone ?? zone)}</span>
      </p>
      {record.source === "local" && filePath ? (
        <button type="button" className="dialog-button" onClick={() => props.onOpenFile(filePath)}>
          Open file
        </button>
      ) : null}
      {props.onRetry && (record.status === "failed" || record.status === "partial") ? <RetryButton record={record} retry={props.onRetry} /> : null}
      {record.item ? <ScheduleEditor key={`${record.key}:${record.scheduledFor ?? ""}`} record={record} zone={workspaceZone(record.timezone ?? zone)} editing={props.editing} /> : null}
      <h4>Platform delivery</h4>
      {rows.length === 0 ? (
        <p className="socials-panel-note">No platform deliveries yet.</p>
      ) : (
        <ul className="socials-deliveries">
          {rows.map((row) => (
            <li key={row.key} className={`socials-delivery socials-status--${row.tone}`}>
              <span>{socialPlatformName(row.network)}</span> <span>{row.account}</span> <span>{row.status}</span>
              {row.error ? <span className="settings-error">{row.error}</span> : null}
              {row.link ? (
                <button type="button" className="dialog-button" onClick={() => props.openUrl(row.link!)}>
                  {`Open ${deliveryNetworkName(row)} delivery`}
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      )}
      <h4>Analytics</h4>
      <AnalyticsSection analytics={props.analytics} postId={record.postId} zone={zone} />
      <h4>
        Errors <span className="socials-panel-note">{errors.length}</span>
      </h4>
      {errors.length === 0 ? (
        <p className="socials-panel-note">No delivery errors reported.</p>
      ) : (
        <ul>
          {errors.map((error) => (
            <li key={error} className="settings-error">
              {error}
            </li>
          ))}
        </ul>
      )}
      <h4>Activity</h4>
      {activity.length === 0 ? (
        <p className="socials-panel-note">No structured activity is available yet.</p>
      ) : (
        <ul>
          {activity.map((entry, i) => (
            <li key={`${entry.title}-${i}`}>
              <strong>{entry.title}</strong> {entry.detail ? <span className="socials-panel-note">{entry.detail}</span> : null}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function RetryButton({ record, retry }: { record: WorkspaceRecord; retry(record: WorkspaceRecord): Promise<void> }) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <>
      <button
        type="button"
        className="dialog-button"
        disabled={running}
        onClick={() => {
          setRunning(true);
          setError(null);
          retry(record)
            .catch((reason: unknown) => setError(sanitiseServiceText(reason instanceof Error ? reason.message : String(reason))))
            .finally(() => setRunning(false));
        }}
      >
        Retry
      </button>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
    </>
  );
}

function AnalyticsSection({ analytics, postId, zone }: { analytics: SocialsWorkspaceProps["analytics"]; postId: string | undefined; zone: string }) {
  const note = (text: string) => <p className="socials-panel-note">{text}</p>;
  if (analytics?.error) return <p className="settings-error">{sanitiseServiceText(analytics.error)}</p>;
  const result = analytics?.result;
  if (!result) return note(analytics?.loading ? "Loading…" : "Analytics are unavailable for this workspace.");
  if (result.state === "pending") return note("Analytics are still being prepared by Zernio.");
  if (result.state === "unavailable") return note(result.message ? sanitiseServiceText(result.message) : "Analytics are unavailable for this workspace.");
  const row = postId ? postAnalytics(result, postId) : undefined;
  if (!row) return note(result.message ? sanitiseServiceText(result.message) : "No analytics are available for this post yet.");
  return (
    <div className="socials-analytics">
      <dl className="socials-metrics">
        {metricTexts(row).map((metric) => (
          <div key={metric.label}>
            <dt>{metric.label}</dt>
            <dd>{metric.text}</dd>
          </div>
        ))}
      </dl>
      <ul>
        {networkLines(row).map((line, i) => (
          <li key={`${line.platform}-${i}`}>{`${socialPlatformName(line.platform)} ${sanitiseServiceText(line.state, 80)} ${line.figures}`}</li>
        ))}
      </ul>
      {analytics?.loadedAt ? note(`Updated ${format(analytics.loadedAt, zone, { hour: "2-digit", minute: "2-digit", hour12: false })}`) : null}
    </div>
  );
}
