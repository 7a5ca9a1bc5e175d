// The Socials composer for the active document: accounts, schedule, length
// meters and checks, and the actions that send the post to Zernio. The
// checks and the sending belong to the post flow; the panel shows and asks.
import { useMemo, useRef, useState, type ReactNode } from "react";
import { DialogOverlay } from "../../ui";
import "./socials.css";
import { accountLabel, profileLabel, type ZernioAccount, type ZernioProfile } from "../../model/socials/accounts";
import { postChecks } from "../../model/socials/checks";
import { compilePost, type PostMode } from "../../model/socials/compile";
import {
  accountGroups, canRetryDestinations, deliveryLinks, isLockedPost, lengthMeters, lockedText, profileOptions, STATUS_LABELS, statusTimes, textLimits, toggledTargets, unavailableTargets, unavailableText,
} from "../../model/socials/composer";
import { chooseMedia } from "../../model/socials/media";
import { nextOccurrence, wallTimeOf } from "../../model/socials/schedule";
import { SocialsActionInputChangedError } from "../../model/socials/postRecords";
import { socialPlatformName } from "../../model/documents/socialPlatforms";
import type { Resource, SocialPost } from "../../model/documents/types";
import { MediaSection } from "./MediaSection";
import { useMediaSizes } from "./useMediaSizes";
import { sanitiseServiceText } from "../../model/socials/workspace/sanitise";
import { useRemoteCheck, type RemoteChecks } from "./useRemoteCheck";
import { failureText, isUnconfirmed, resetAttempt, runPostAction, UNCONFIRMED_NOTE, type ActionContext, type PostFile, type PublishInput, type SocialsFileLock } from "../../stores/socials";

export interface SocialsPanelProps {
  file: PostFile | null;
  /** The document's record, or null for a document that is not a post yet. */
  record: SocialPost | null;
  defaultTargets: readonly { platform: string; accountId: string }[];
  onDefaultTargetsChange(targets: { platform: string; accountId: string }[]): void;
  /** Writes a record into the document's front matter (the first one makes it a post). */
  saveRecord(path: string, record: SocialPost): Promise<void>;
  accounts: readonly ZernioAccount[];
  accountsCurrent: boolean;
  syncing: boolean;
  keyPresent: boolean;
  enabled: boolean;
  xPremium: boolean;
  timezone: string;
  lock: SocialsFileLock;
  /** Sends the post (the post flow, with the page's Zernio client). */
  publish(input: Omit<PublishInput, "now" | "newId" | "sha256">): Promise<{ record: SocialPost }>;
  stopUpload(uploadId: string): Promise<void>;
  /** Cancels the linked post in Zernio, and retries its failed destinations. */
  cancel(record: SocialPost): Promise<SocialPost>;
  retry(record: SocialPost): Promise<SocialPost>;
  /** Asks Zernio for the latest status of the posts; settles when the documents have it. */
  requestSync(): Promise<void> | void;
  /** Why the last sync of accounts or posts failed, if it did. */
  syncError?: string | null;
  now(): number;
  /** The Zernio profiles and the selected one (null: all profiles). */
  profiles: readonly ZernioProfile[];
  profileId: string | null;
  onProfileChange(profileId: string | null): void;
  /** The file's one Project and its default Zernio profile; null outside a single Project. */
  project: { name: string; defaultProfileId: string | null } | null;
  /** Sets (or with null clears) the Project's default profile. */
  onProjectDefaultChange(profileId: string | null): void;
  /** The default post time, "HH:MM". */
  defaultTime: string;
  openUrl(url: string): void;
  /** Zernio's link for connecting an account of `platform` again in `profileId`. */
  reconnect(platform: string, profileId: string): Promise<string>;
  /** Zernio's checks of post bodies, asked a moment after a post last changed; one per file for every view of it. */
  remoteChecks: RemoteChecks;
  /** The byte size of a local media file; without it the size checks wait for sending. */
  measureMedia?(path: string): Promise<number>;
  /** Shows a local media file in the file manager. */
  onShowInFileManager?(resource: Resource): void;
  /** The address the page may show for a local media file. */
  previewOf(path: string): Promise<string>;
  /** Opens the Socials workspace. */
  onOpenWorkspace(): void;
  /** Copies the post beside it under `fileName` as an unscheduled draft; fails with the reason. */
  duplicate(fileName: string): Promise<unknown>;
  /** Above the Zernio half: the community posting section, when there is one. */
  skool?: ReactNode;
}

const profileName = (profiles: readonly ZernioProfile[], id: string) => {
  const profile = profiles.find((p) => p._id === id);
  return profile ? profileLabel(profile) : id;
};

type Busy = null | "Posting…" | "Working…" | "Resetting…" | "Cancelling…" | "Retrying failed destinations…";
const CANCELLABLE = ["draft", "scheduled", "failed"];
const NO_MEDIA = chooseMedia([], {});

export function SocialsPanel(props: SocialsPanelProps) {
  const { file, accounts } = props;
  const record: SocialPost = props.record ?? { status: "draft", targets: [...props.defaultTargets] };
  const latest = useRef({ file, record });
  latest.current = { file, record };
  const [busy, setBusy] = useState<Busy>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [unconfirmed, setUnconfirmed] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const upload = useRef<string | null>(null);
  const [uploading, setUploading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [duplicating, setDuplicating] = useState(false);

  const mode: PostMode = record.scheduledFor ? "schedule" : "draft";
  const media = useMemo(() => (file ? chooseMedia(file.resources, record) : NO_MEDIA), [file, record]);
  const sizes = useMediaSizes(media, props.measureMedia);
  const derived = useMemo(() => {
    if (!file) return null;
    const compiled = compilePost({ body: file.body, fileName: file.name, record, media, mode });
    const checks = postChecks({ compiled, media, record, mode, now: props.now(), textLimits: textLimits(props.xPremium), sizes });
    const nowChecks = postChecks({ compiled, media, record: { ...record, scheduledFor: undefined }, mode: "publishNow", now: props.now(), textLimits: textLimits(props.xPremium), sizes });
    return { media, compiled, checks, nowChecks };
  }, [file, record, media, sizes, mode, props.xPremium, props.now]);
  const gone = unavailableTargets(accounts, record);
  const localErrors = gone.length > 0 || (derived?.checks.some((c) => c.severity === "error") ?? true);
  const sendable =
    derived !== null && props.accountsCurrent && props.keyPresent && props.enabled && !isLockedPost(record) && record.targets.length > 0 && derived.compiled.missingUploads.length === 0 && !localErrors;
  const remote = useRemoteCheck(props.remoteChecks, file?.path ?? "", sendable ? derived.compiled.body : null);

  const profileRow = (
    <section aria-label="Profile" className="socials-profile">
      <h3>Profile</h3>
      <select aria-label="Zernio profile" value={props.profileId ?? ""} disabled={props.syncing} onChange={(event) => props.onProfileChange(event.target.value === "" ? null : event.target.value)}>
        {profileOptions(props.profiles, props.profileId).map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      {props.project ? (
        <>
          <button
            type="button"
            className="dialog-button"
            aria-label={`Set current Zernio profile as default for ${props.project.name}`}
            disabled={props.syncing || props.profileId === props.project.defaultProfileId}
            onClick={() => props.onProjectDefaultChange(props.profileId)}
          >
            Set as default
          </button>
          {props.project.defaultProfileId !== null ? (
            <button type="button" className="dialog-button" aria-label={`Clear default Zernio profile for ${props.project.name}`} onClick={() => props.onProjectDefaultChange(null)}>
              Clear default
            </button>
          ) : null}
          <p className="socials-profile-note">
            {props.project.defaultProfileId !== null ? `Project default: ${profileName(props.profiles, props.project.defaultProfileId)}` : "No project default — uses All projects."}
          </p>
        </>
      ) : (
        <p className="socials-profile-note">
          <span>All projects</span> Used when no single-project default applies.
        </p>
      )}
    </section>
  );
  if (!file || !derived)
    return (
      <>
        {profileRow}
        <p className="socials-panel-note">Open a file to compose a social post.</p>
      </>
    );
  if (!props.enabled)
    return (
      <>
        {props.skool}
        <p className="socials-panel-note">Zernio is not connected. Add an API key in Settings ▸ Socials to post to other networks.</p>
      </>
    );
  if (!props.keyPresent)
    return (
      <>
        {props.skool}
        <p className="socials-panel-note">Zernio is not active in this session. Open Settings ▸ Socials to check the saved key.</p>
      </>
    );

  const locked = isLockedPost(record);
  const checks = [
    ...(gone.length > 0 ? [{ severity: "error" as const, message: unavailableText(gone.length) }] : []),
    ...derived.checks,
    ...(remote.state === "done" ? remote.findings : []),
  ];
  const errors = checks.filter((c) => c.severity === "error");
  const disabled = props.syncing || busy !== null || locked;
  const save = (next: SocialPost) => props.saveRecord(file.path, next);
  const reconnectAccount = async (account: ZernioAccount) => {
    setError(null);
    if (props.profileId === null) {
      setError("Choose a specific Zernio profile above before reconnecting this account.");
      return;
    }
    try {
      props.openUrl(await props.reconnect(account.platform, props.profileId));
    } catch (reason) {
      setError(failureText(reason));
    }
  };

  const setTargets = (targets: { platform: string; accountId: string }[]) => {
    void save({ ...record, targets });
    props.onDefaultTargetsChange(targets);
  };
  const setSchedule = (date: string, time: string) => {
    const zone = record.timezone ?? props.timezone;
    const day = date !== "" ? date : time !== "" ? wallTimeOf(nextOccurrence(time, zone, props.now()), zone).slice(0, 10) : "";
    if (day === "" || time === "") return;
    void save({ ...record, scheduledFor: `${day}T${time}:00`, timezone: zone });
  };

  const current = () => (latest.current.file ? { file: latest.current.file, record: latest.current.record } : null);
  // The outcome is saved under the file's lock, and only over the file as the action found it: a change
  // made meanwhile (in the other view of the file, or on disk) is kept and the action says so.
  const run = async (label: Busy, outcome: (context: ActionContext) => Promise<SocialPost>) => {
    setBusy(label);
    setError(null);
    setUnconfirmed(false);
    try {
      await runPostAction(props.lock, current, props.saveRecord, async (context) => context.save(await outcome(context)));
      props.requestSync();
      setStatus(null);
    } catch (reason) {
      setError(failureText(reason));
      setUnconfirmed(isUnconfirmed(reason));
    } finally {
      setBusy(null);
    }
  };
  const send = (sendMode: PostMode) =>
    run(sendMode === "publishNow" ? "Posting…" : "Working…", async (context) => {
      const { record: sent } = await props.publish({
        body: file.body,
        fileName: file.name,
        resources: file.resources,
        record: context.record(),
        mode: sendMode,
        textLimits: textLimits(props.xPremium),
        availableTargets: props.accountsCurrent ? accounts.map((a) => ({ platform: a.platform, accountId: a._id })) : null,
        onStatus: setStatus,
        checkpoint: context.save,
        ensureCurrent: context.ensureCurrent,
        // The running upload's id, for Stop upload.
        onUpload: (running) => {
          upload.current = running?.uploadId ?? null;
          setUploading(running !== null);
        },
      });
      return sent;
    });
  const reset = () => run("Resetting…", async (context) => resetAttempt(context.record()));
  const cancel = () => run("Cancelling…", (context) => props.cancel(context.record()));
  // Zernio's retry cannot be taken back: once it is accepted, a local failure only changes what is said.
  const retry = async () => {
    setRetrying(false);
    setBusy("Retrying failed destinations…");
    setError(null);
    setNotice(null);
    try {
      await runPostAction(props.lock, current, props.saveRecord, async (context) => {
        const next = await props.retry(context.record());
        try {
          await context.save(next);
        } catch (reason) {
          setNotice(
            reason instanceof SocialsActionInputChangedError
              ? "Zernio accepted the retry, but the file changed meanwhile. Your newer edits were kept and delivery status is refreshing."
              : "Zernio accepted the retry, but Velmar couldn't save its local status. Delivery status is refreshing.",
          );
        }
      });
      props.requestSync();
    } catch (reason) {
      setError(failureText(reason));
    } finally {
      setBusy(null);
    }
  };

  const times = statusTimes(record, record.timezone ?? props.timezone);
  const links = deliveryLinks(record);
  const syncError = props.syncError ? sanitiseServiceText(props.syncError) : null;
  const statusShown = syncError !== null || locked || times.published !== null || !!record.error || links.length > 0 || times.synced !== null || notice !== null || error !== null || unconfirmed || status !== null || canRetryDestinations(record);
  // A post Zernio holds on a schedule is brought in line by sending it, not by reading it back.
  const remoteScheduled = !!record.postId && record.status === "scheduled";
  const [date, time] = record.scheduledFor ? [record.scheduledFor.slice(0, 10), record.scheduledFor.slice(11, 16)] : ["", ""];
  return (
    <div className="socials-panel" aria-busy={busy !== null || undefined}>
      {props.skool}
      {profileRow}
      <section aria-label="Accounts">
        <h3>Accounts</h3>
        <button type="button" className="dialog-button socials-workspace-button" onClick={props.onOpenWorkspace}>
          Workspace
        </button>
        {props.syncing ? <p className="socials-panel-note">Syncing accounts for the current Zernio profile…</p> : null}
        {accounts.length === 0 ? (
          <p className="socials-panel-note">No connected accounts yet. Facebook requires a connected Page, not a personal profile. Connect accounts on https://zernio.com, then Sync.</p>
        ) : (
          accountGroups(accounts, record).map((group) => (
            <div key={group.platform} className="socials-network" role="group" aria-label={group.label}>
              {group.accounts.map(({ account, targeted, reconnect }) => (
                <span key={account._id} className="socials-account">
                  <button type="button" className="socials-chip" aria-pressed={targeted} disabled={disabled || reconnect} onClick={() => setTargets(toggledTargets(record, account))}>
                    {accountLabel(account)}
                  </button>
                  {reconnect ? (
                    <button type="button" className="dialog-button" disabled={disabled} onClick={() => (targeted ? setTargets(toggledTargets(record, account)) : void reconnectAccount(account))}>
                      {targeted ? "Remove" : "Reconnect"}
                    </button>
                  ) : null}
                </span>
              ))}
            </div>
          ))
        )}
        {gone.length > 0 ? (
          <div className="socials-unavailable" role="group" aria-label="Unavailable">
            {gone.map((target) => (
              <div key={`${target.platform}:${target.accountId}`}>
                {`${socialPlatformName(target.platform)} · Unavailable account`}
                <button type="button" className="dialog-button" disabled={disabled} onClick={() => setTargets(record.targets.filter((t) => t !== target))}>
                  Remove
                </button>
              </div>
            ))}
          </div>
        ) : null}
      </section>
      <MediaSection media={derived.media} disabled={disabled} previewOf={props.previewOf} {...(props.onShowInFileManager ? { onShowInFileManager: props.onShowInFileManager } : {})} onChoose={(patch) => void save({ ...record, ...patch })} />
      {locked ? null : (
        <section aria-label="Schedule">
          <h3>Schedule</h3>
          <input type="date" aria-label="Date" value={date} disabled={disabled} onChange={(event) => setSchedule(event.target.value, time)} />
          <input type="time" aria-label="Time" value={time} disabled={disabled} onChange={(event) => setSchedule(date, event.target.value)} />
          <span className="socials-panel-note">{record.timezone ?? props.timezone}</span>
          {record.scheduledFor ? null : (
            <button type="button" className="dialog-button" disabled={disabled} onClick={() => setSchedule("", props.defaultTime)}>
              {`Use next ${props.defaultTime}`}
            </button>
          )}
        </section>
      )}
      <section aria-label="Length">
        <h3>Length</h3>
        {lengthMeters(derived.compiled, record, props.xPremium).map((meter) => (
          <div key={meter.platform} className={`socials-meter socials-meter--${meter.state}`}>
            <span>{meter.label}</span> <span className="socials-meter-count">{`${meter.used} / ${meter.limit}`}</span>
          </div>
        ))}
      </section>
      {!locked && props.accountsCurrent && (checks.length > 0 || remote.state !== "idle") ? (
        <section aria-label="Checks">
          <h3>
            {errors.length > 0
              ? `${errors.length} error${errors.length === 1 ? "" : "s"}`
              : checks.length > 0
                ? `${checks.length} note${checks.length === 1 ? "" : "s"}`
                : remote.state === "pending"
                  ? "Checking…"
                  : "Ready"}
          </h3>
          {remote.state === "pending" ? <p className="socials-panel-note">Checking with Zernio…</p> : null}
          {errors.length === 0 && checks.length === 0 && remote.state === "done" ? <p className="socials-panel-note">Ready to send.</p> : null}
          <ul className="socials-checks">
            {checks.map((check) => (
              <li key={check.message} className={`socials-check socials-check--${check.severity}`}>
                {check.message}
              </li>
            ))}
          </ul>
        </section>
      ) : null}
      {statusShown ? (
      <section aria-label="Status">
        <h3>Status</h3>
        <p>
          <span className="socials-status">{STATUS_LABELS[record.status]}</span>
          {times.synced ? <span className="socials-panel-note">{` ${times.synced}`}</span> : null}
        </p>
        {times.published ? <p className="socials-panel-note">{times.published}</p> : null}
        {links.length > 0 ? (
          <div className="socials-links">
            {links.map((link) => (
              <button key={link.platform} type="button" className="dialog-button" onClick={() => props.openUrl(link.url)}>
                {link.label}
              </button>
            ))}
          </div>
        ) : null}
        {locked ? <p className="socials-panel-note">{lockedText(record)}</p> : null}
        {locked ? (
          <button
            type="button"
            className="dialog-button"
            disabled={refreshing}
            onClick={() => {
              setRefreshing(true);
              void Promise.resolve(props.requestSync()).finally(() => setRefreshing(false));
            }}
          >
            {refreshing ? "Refreshing…" : "Refresh"}
          </button>
        ) : null}
        {record.error ? <p className="settings-error">{record.error}</p> : null}
        {status ? <p aria-live="polite">{status}</p> : null}
        {notice ? <p className="socials-panel-note">{notice}</p> : null}
        {canRetryDestinations(record) ? (
          <>
            <button type="button" className="dialog-button" disabled={busy !== null} onClick={() => setRetrying(true)}>
              Retry failed destinations…
            </button>
            <p className="socials-panel-note">Uses the unchanged caption and media already held by Zernio.</p>
          </>
        ) : null}
        {error ? (
          <p className="settings-error" role="alert">
            {error}
          </p>
        ) : null}
        {syncError ? <p className="settings-error">{syncError}</p> : null}
        {unconfirmed ? (
          <>
            <p>{UNCONFIRMED_NOTE}</p>
            <button type="button" className="dialog-button" disabled={busy !== null} onClick={() => void reset()}>
              I checked Zernio — start a new attempt
            </button>
          </>
        ) : null}
      </section>
      ) : null}
      {record.status === "published" ? (
        <div className="socials-actions">
          <button type="button" className="dialog-button" disabled={busy !== null} onClick={() => setDuplicating(true)}>
            Duplicate as new post…
          </button>
          <p className="socials-panel-note">Creates an unscheduled draft with the same text, media, and accounts.</p>
        </div>
      ) : null}
      {duplicating ? <DuplicateDialog name={file.name} duplicate={props.duplicate} onClose={() => setDuplicating(false)} /> : null}
      {locked ? null : (
        <div className="socials-actions">
          <button type="button" className="dialog-button" disabled={disabled || gone.length > 0} onClick={() => void send("draft")}>
            Save draft
          </button>
          <button type="button" className="dialog-button" disabled={disabled || !record.scheduledFor || errors.length > 0} onClick={() => void send("schedule")}>
            {record.postId ? "Update post" : "Schedule"}
          </button>
          <button type="button" className="dialog-button" disabled={disabled || gone.length > 0} onClick={() => setConfirming(true)}>
            Post now…
          </button>
          {record.postId && CANCELLABLE.includes(record.status) ? (
            <button type="button" className="dialog-button" disabled={disabled} onClick={() => void cancel()}>
              Cancel post
            </button>
          ) : null}
          <button type="button" className="dialog-button" disabled={disabled} onClick={() => (remoteScheduled ? void send("schedule") : void props.requestSync())}>
            Sync
          </button>
          {uploading ? (
            <button type="button" className="dialog-button" onClick={() => upload.current && void props.stopUpload(upload.current).then(() => setStatus("Stopping upload…"))}>
              Stop upload
            </button>
          ) : null}
          {busy ? <span aria-live="polite">{busy}</span> : null}
          <p className="socials-panel-note">
            {remoteScheduled ? "Update post sends the current text, media, accounts, and schedule to Zernio." : "Post now publishes the current text and media immediately."}
          </p>
        </div>
      )}
      {retrying ? (
        <DialogOverlay aria-label="Retry failed destinations?" onRequestClose={() => setRetrying(false)}>
          <h2>Retry failed destinations?</h2>
          <p>Zernio will retry only the failed destinations using the caption and media it already holds. Edits in Velmar do not change this retry.</p>
          <p className="settings-error">A timed-out destination may already have published the post. Check it first — retrying a delivered post can publish a duplicate.</p>
          <div className="dialog-actions">
            <button type="button" className="dialog-button" onClick={() => setRetrying(false)}>
              Cancel
            </button>
            <button type="button" className="dialog-button" onClick={() => void retry()}>
              Retry
            </button>
          </div>
        </DialogOverlay>
      ) : null}
      {confirming ? (
        <DialogOverlay aria-label="Post now?" onRequestClose={() => setConfirming(false)}>
          <h2>Post now?</h2>
          <p>This posts immediately to:</p>
          <ul>
            {record.targets.map((t) => {
              const account = accounts.find((a) => a._id === t.accountId && a.platform === t.platform);
              return <li key={`${t.platform}:${t.accountId}`}>{`${socialPlatformName(t.platform)} — ${account ? accountLabel(account) : t.accountId.slice(-6)}`}</li>;
            })}
          </ul>
          <p className="socials-confirm-caption">{derived.compiled.sharedCaption || "(no shared caption)"}</p>
          {derived.nowChecks
            .filter((c) => c.severity === "error")
            .map((c) => (
              <p key={c.message} className="settings-error">
                {c.message}
              </p>
            ))}
          <p>Published posts cannot always be deleted.</p>
          <div className="dialog-actions">
            <button type="button" className="dialog-button" onClick={() => setConfirming(false)}>
              Cancel
            </button>
            <button
              type="button"
              className="dialog-button"
              disabled={derived.nowChecks.some((c) => c.severity === "error")}
              onClick={() => {
                setConfirming(false);
                void send("publishNow");
              }}
            >
              Post now
            </button>
          </div>
        </DialogOverlay>
      ) : null}
    </div>
  );
}

/** The copy's first name: " - copy" before the Markdown extension, which is added when missing. */
export function postCopyName(fileName: string): string {
  const extension = /\.(md|markdown)$/i.exec(fileName)?.[0];
  return extension ? `${fileName.slice(0, fileName.length - extension.length)} - copy${extension}` : `${fileName} - copy.md`;
}

function DuplicateDialog({ name, duplicate, onClose }: { name: string; duplicate(fileName: string): Promise<unknown>; onClose(): void }) {
  const [fileName, setFileName] = useState(() => postCopyName(name));
  const [working, setWorking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    setWorking(true);
    setError(null);
    try {
      await duplicate(fileName);
      onClose();
    } catch (reason) {
      setError(failureText(reason));
      setWorking(false);
    }
  };
  return (
    <DialogOverlay aria-label="Duplicate as new post" onRequestClose={onClose}>
      <h2>Duplicate as new post</h2>
      <label>
        <span>File name</span>
        <input type="text" aria-label="File name" value={fileName} disabled={working} onChange={(event) => setFileName(event.target.value)} />
      </label>
      <p className="socials-panel-note">The copy keeps the content and destinations, but starts as an unscheduled draft.</p>
      {error ? (
        <p className="settings-error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="dialog-actions">
        <button type="button" className="dialog-button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="dialog-button" disabled={working || fileName.trim() === ""} onClick={() => void submit()}>
          {working ? "Duplicating…" : "Duplicate"}
        </button>
      </div>
    </DialogOverlay>
  );
}
