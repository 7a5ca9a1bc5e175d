// The Socials composer for the active document, fed from the frame's documents
// and settings and the page's Zernio client, with its workspace. The frame owns
// one of these and shows the composer in the right panel's Socials tab and in
// the toolbar's popover, so both read one sync and one lock. The record is
// written through the document's own metadata save, never beside it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { systemTimeZone } from "../../model/appState";
import type { FolderRecord, ProjectRecord, ResourceGhost, SocialTarget } from "../../model/appState/types";
import { applyResourceGhosts } from "../../model/transfer";
import { coveringProjects } from "../../model/projectLayout/owners";
import type { StoredMetadata as DocumentData } from "../../stores/documentStore/types";
import type { Resource, SocialPost } from "../../model/documents/types";
import { defaultTargetsFor, folderOfDocument } from "../../model/socials/defaultTargets";
import { chooseMedia } from "../../model/socials/media";
import { skoolTransport } from "../../platform/native/skoolClient";
import { skoolPoster, type SkoolConnectionStore } from "../../stores/skool";
import { SkoolSection } from "../../views/skool";
import { socialsTransport } from "../../platform/native/socialsClient";
import { convertFileSrc } from "../../platform/shell";
import {
  cancelPost, publishPost, SocialsAnalyticsLoader, reschedulePost, retryDestinations, retryFromWorkspace, socialsAccountsStore, socialsGeneration, SocialsPostSync, unschedulePost, zernioClient, type PostsRange, type WorkspaceActionDeps,
} from "../../stores/socials";
import { asRemotePost, remoteCalendarItems } from "../../model/socials/remotePosts";
import { useAnalytics } from "./useAnalytics";
import { postSyncHost } from "./postSyncHost";
import { LiveText } from "../window/liveText";
import type { TextSource } from "../window/textStats";
import { LeasedFileLock, type LeaseHost } from "./leasedFileLock";
import { createScheduledFile, type ScheduledFileRequest } from "./scheduledFile";
import { calendarItemsOf } from "../../model/socials/workspace/inspector";
import type { StateCell } from "../../stores/activation/stateCell";
import { withSocialsFile, type SocialsEntry } from "./socialsEntries";
import { REAL_TIMERS, RemoteChecks, SocialsPanel, SocialsWorkspace } from "../../views/socials";

export { socialEntries, socialsTabShown, withSocialsFile, type SocialsEntry } from "./socialsEntries";

export interface SocialsAreaProps {
  activeFile: string | null;
  /** The active document's text as the editor holds it; only the composer follows it as it is typed. */
  text: TextSource;
  data: DocumentData | null;
  settings: Readonly<Record<string, unknown>>;
  updateSettings(patch: Record<string, unknown>): void;
  /** Changes the document's metadata and writes it at once; fails when it cannot be written. */
  updateMetadataNow(path: string, change: (data: DocumentData) => DocumentData): Promise<unknown>;
  /** The frame's publishing leases, which every Socials change on a document takes. */
  leases: LeaseHost;
  /** The loaded documents that hold a post, for the workspace and the background sync. */
  posts: readonly SocialsEntry[];
  onOpenFile(path: string): void;
  /** Opens a web address outside (delivery links, Zernio's connect pages). */
  openUrl(url: string): void;
  /** Creates, files and opens a document named after `title` in the Folder `folderId` with `text`; fails with the reason. */
  createFile(folderId: string, title: string, text: string): Promise<string>;
  /** Copies the post shown (its file and record) beside it under `fileName` as an unscheduled draft. */
  duplicatePost(shown: { path: string; record: SocialPost | null } | null, fileName: string): Promise<unknown>;
  /** A loaded document's text as held in memory, which tells the background sync that it was edited. */
  bodyOf?(path: string): string | undefined;
  /** The document's saved text, for the background sync to rebuild a request of a document not loaded; without it none is. */
  readText?(path: string): Promise<string>;
  /** Shows a resource's file in the file manager. */
  onShowResource?(resource: Resource): void;
  /** The frame's Skool connection, for the community posting section above the Zernio half. */
  skool: { store: SkoolConnectionStore; onConnect(): void };
}

async function sha256(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

const validatePost = (body: unknown) => zernioClient.validatePost(body);
const measureMedia = async (path: string) => (await socialsTransport.fingerprintMedia(path)).bytes;
const previewOf = async (path: string) => convertFileSrc(await socialsTransport.allowMediaPreview(path));
const fileName = (path: string) => path.split("/").pop() ?? path;
const DAILY = /^([01]\d|2[0-3]):[0-5]\d$/;
/** The saved default post time, "09:00" unless it is a valid hour and minute. */
export const defaultTime = (value: unknown): string => (typeof value === "string" && DAILY.test(value) ? value : "09:00");
const DAY_MS = 86_400_000;
/** The posts a sync asks for while the workspace shows no month: from 14 days before today to 60 days after. */
export const defaultRange = (now: number): PostsRange => ({ from: new Date(now - 14 * DAY_MS).toISOString().slice(0, 10), to: new Date(now + 60 * DAY_MS).toISOString().slice(0, 10) });

/** Minutes between post syncs: the saved whole number from 1 to 120, else 5. */
export const syncMinutes = (value: unknown): number => (typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 120 ? value : 5);

export interface SocialsArea {
  /** The composer, to place wherever the frame shows it. */
  panel: ReactNode;
  /** The workspace dialog while it is open, else null. */
  workspace: ReactNode;
}

export function useSocialsArea(props: SocialsAreaProps): SocialsArea {
  const { settings, activeFile, data } = props;
  const store = socialsAccountsStore();
  const accounts = useSyncExternalStore((listener) => store.subscribe(listener), () => store.state);
  const enabled = settings.socialsEnabled === true;
  const projects = (Array.isArray(settings.projects) ? settings.projects : []) as ProjectRecord[];
  const groups = (Array.isArray(settings.fileGroups) ? settings.fileGroups : []) as FolderRecord[];
  const owners = activeFile ? coveringProjects(activeFile, projects, groups) : [];
  const project = owners.length === 1 ? (projects.find((p) => p.id === owners[0]) ?? null) : null;
  const projectDefault = typeof project?.socialsDefaultProfileId === "string" ? project.socialsDefaultProfileId : null;
  // A choice made here for a Project's file lasts for the session; the Project's default applies until then.
  const [projectChoices, setProjectChoices] = useState<Readonly<Record<string, string | null>>>({});
  const globalProfile = typeof settings.socialsProfileId === "string" ? settings.socialsProfileId : null;
  const profileId = project && Object.hasOwn(projectChoices, project.id) ? projectChoices[project.id]! : (projectDefault ?? globalProfile);
  const chooseProfile = (id: string | null) => (project && projectDefault !== null ? setProjectChoices((choices) => ({ ...choices, [project.id]: id })) : props.updateSettings({ socialsProfileId: id }));
  const setProjectDefault = (id: string | null) => {
    if (!project) return;
    props.updateSettings({ projects: projects.map((p) => (p.id === project.id ? { ...p, socialsDefaultProfileId: id } : p)) });
    setProjectChoices(({ [project.id]: _dropped, ...rest }) => rest);
  };

  const folders = groups;
  const saved = Array.isArray(settings.socialsDefaultTargets) ? (settings.socialsDefaultTargets as SocialTarget[]) : null;
  const folder = activeFile ? folderOfDocument(folders, activeFile) : null;
  const defaultTargets = useMemo(() => defaultTargetsFor(folder, saved, accounts.accounts), [folder, saved, accounts.accounts]);
  // Imported placeholders stand in for their Resources: media waiting for a file cannot be posted.
  const placeholders = settings.resourceGhosts as readonly ResourceGhost[] | undefined;
  const placed = (path: string, resources: readonly Resource[] | undefined): Resource[] => applyResourceGhosts(path, [...(resources ?? [])], placeholders ?? []);
  const resources = useMemo(() => (activeFile && data ? placed(activeFile, data.resources) : []), [activeFile, data, placeholders]);
  const posts = useMemo(() => props.posts.map((entry) => ({ ...entry, resources: placed(entry.filePath, entry.resources) })), [props.posts, placeholders]);
  const fileWith = (body: string) => (activeFile && data ? { path: activeFile, name: fileName(activeFile), body, resources } : null);

  const [workspace, setWorkspace] = useState(false);
  // The month the workspace shows; until then the posts around today.
  const [range, setRange] = useState<PostsRange | null>(null);
  const [lock] = useState(() => new LeasedFileLock(props.leases));
  // The tab and the popover may show the same file at once: they share its check.
  const [remoteChecks] = useState(() => new RemoteChecks(validatePost, REAL_TIMERS));
  const [postSync] = useState(() => new SocialsPostSync(zernioClient, lock, Date.now, socialsTransport, () => crypto.randomUUID()));
  // Until the first load under the key has brought the accounts and posts in, the workspace is loading rather than syncing.
  const loaded = useRef(false);
  useEffect(
    () =>
      socialsGeneration.subscribe(() => {
        loaded.current = false;
        postSync.reset();
      }),
    [postSync],
  );
  const synced = useSyncExternalStore((listener) => postSync.subscribe(listener), () => postSync.state);
  if (accounts.current) loaded.current = true;
  const remote = useMemo(() => synced.remote.map(asRemotePost), [synced.remote]);
  const zone = systemTimeZone();
  const localItems = useMemo(() => calendarItemsOf(posts, zone), [posts, zone]);
  const items = useMemo(() => {
    const linked = new Set(posts.flatMap((entry) => (entry.record.postId ? [entry.record.postId] : [])));
    return [...localItems, ...remoteCalendarItems(synced.remote, linked, zone)];
  }, [localItems, posts, synced.remote, zone]);

  // Keyed by the path: a video or category picked for one document never carries over to the next.
  const skoolFor = (file: ReturnType<typeof fileWith>) =>
    file && settings.skoolEnabled === true ? (
      <SkoolSection
        key={file.path}
        store={props.skool.store}
        poster={skoolPoster()}
        transport={skoolTransport}
        settings={settings}
        onChange={props.updateSettings}
        file={{ ...file, media: chooseMedia(file.resources, data?.social ?? {}) }}
        onConnect={props.skool.onConnect}
        openUrl={props.openUrl}
        newId={() => crypto.randomUUID()}
      />
    ) : undefined;

  const saveRecord = async (path: string, record: SocialPost) => {
    await props.updateMetadataNow(path, (current) => ({ ...current, social: record }));
    const listed = withSocialsFile(settings.socialsFilePaths, path);
    if (listed) props.updateSettings({ socialsFilePaths: listed });
  };

  // A run reads the documents as they are when it gets to them, not as they were when it was asked for.
  const text = props.text;
  // The open document's text is read when the sync asks for it: typing re-renders nothing here.
  const view = () => ({ posts, saveRecord, readText: props.readText, bodyOf: props.bodyOf, activeFile, get body() { return text.read(); }, placed });
  const latest = useRef(view());
  latest.current = view();
  const [syncHost] = useState(() => postSyncHost(() => latest.current));
  // The accounts, the profiles and the posts load together, at once and every few minutes; a sync the
  // user asks for (or that follows an action) reads past the account caches.
  // While Project folders are in repair no document may change, so Zernio's posts are not even asked for.
  const syncNow = (force = false) =>
    store.load(profileId, async () => (props.leases.inRepair() ? undefined : postSync.sync({ profileId, range: range ?? defaultRange(Date.now()), force }, syncHost)), force);
  const syncNowRef = useRef(syncNow);
  syncNowRef.current = syncNow;
  useEffect(() => {
    if (enabled) void syncNowRef.current();
  }, [enabled, profileId, range]);
  const [analyticsLoader] = useState(() => new SocialsAnalyticsLoader(zernioClient, Date.now));
  const analytics = useAnalytics(analyticsLoader, socialsGeneration, workspace && enabled && accounts.keyPresent, range ?? defaultRange(Date.now()), profileId);
  const minutes = syncMinutes(settings.socialsSyncMinutes);
  const keyPresent = accounts.keyPresent;
  useEffect(() => {
    if (!enabled || !keyPresent) return;
    const timer = setInterval(() => void syncNowRef.current(), minutes * 60_000);
    return () => clearInterval(timer);
  }, [enabled, keyPresent, minutes]);
  const actions: WorkspaceActionDeps = {
    lock,
    record: (path) => latest.current.posts.find((entry) => entry.filePath === path)?.record ?? null,
    save: saveRecord,
    zernio: zernioClient,
    sync: () => void syncNow(true),
  };
  const createScheduled = async (request: ScheduledFileRequest) => {
    const path = await createScheduledFile(
      { syncing: accounts.syncing, folders, now: Date.now, defaultTargets: (target) => defaultTargetsFor(target, saved, accounts.accounts), createFile: props.createFile },
      request,
    );
    const listed = withSocialsFile(settings.socialsFilePaths, path);
    if (listed) props.updateSettings({ socialsFilePaths: listed });
  };

  return {
    panel: (
      <LiveText source={props.text}>
        {(body) => (
      <SocialsPanel
        file={fileWith(body)}
        record={data?.social ?? null}
        defaultTargets={defaultTargets}
        onDefaultTargetsChange={(targets) => props.updateSettings({ socialsDefaultTargets: targets })}
        saveRecord={saveRecord}
        accounts={accounts.accounts}
        accountsCurrent={accounts.current}
        syncing={accounts.syncing}
        keyPresent={accounts.keyPresent}
        enabled={enabled}
        xPremium={settings.socialsXPremium === true}
        timezone={zone}
        lock={lock}
        publish={(input) => publishPost(zernioClient, socialsTransport, { ...input, now: Date.now, newId: () => crypto.randomUUID(), sha256 })}
        stopUpload={(uploadId) => socialsTransport.cancelUpload(uploadId)}
        cancel={(record) => cancelPost(zernioClient, record)}
        retry={(record) => retryDestinations(zernioClient, record)}
        requestSync={() => syncNow(true)}
        syncError={accounts.error ?? synced.error}
        now={Date.now}
        profiles={accounts.profiles}
        profileId={profileId}
        onProfileChange={chooseProfile}
        project={project ? { name: project.name, defaultProfileId: projectDefault } : null}
        onProjectDefaultChange={setProjectDefault}
        defaultTime={defaultTime(settings.socialsDefaultTime)}
        openUrl={props.openUrl}
        reconnect={(platform, profile) => zernioClient.connectUrl(platform, profile)}
        remoteChecks={remoteChecks}
        onOpenWorkspace={() => setWorkspace(true)}
        previewOf={previewOf}
        measureMedia={measureMedia}
        {...(props.onShowResource ? { onShowInFileManager: props.onShowResource } : {})}
        duplicate={(fileName) => props.duplicatePost(activeFile ? { path: activeFile, record: data?.social ?? null } : null, fileName)}
        skool={skoolFor(fileWith(body))}
      />
        )}
      </LiveText>
    ),
    workspace: workspace ? (
        <SocialsWorkspace
          items={items}
          entries={posts}
          remote={remote}
          accounts={accounts.accounts}
          timezone={zone}
          sync={accounts.syncing || synced.running ? (loaded.current ? "syncing" : "loading") : accounts.error || synced.error ? "failed" : "current"}
          syncError={accounts.error ?? synced.error}
          unavailable={enabled && accounts.keyPresent ? null : "Connect Socials in Settings to use the workspace."}
          now={Date.now}
          onSync={() => {
            void syncNow(true);
            analytics.refresh();
          }}
          analytics={analytics}
          onMonthChange={setRange}
          onClose={() => {
            setWorkspace(false);
            setRange(null);
          }}
          onOpenFile={(path) => {
            setWorkspace(false);
            props.onOpenFile(path);
          }}
          openUrl={props.openUrl}
          editing={{
            reschedule: (record, scheduledFor, zone) => reschedulePost(actions, record, scheduledFor, zone),
            unschedule: (record) => unschedulePost(actions, record),
          }}
          onRetry={(record) => retryFromWorkspace(actions, record)}
          creating={{
            folders: folders.filter((f) => (f.folderPath ?? "").trim() !== "").map((f) => ({ path: f.folderPath!, name: f.name })),
            preferredFolder: folder?.folderPath ?? null,
            defaultTime: defaultTime(settings.socialsDefaultTime),
            create: createScheduled,
          }}
        />
      ) : null,
  };
}

/**
 * The composer's one session in the frame, mounted once Socials is first
 * needed: it runs the sync, shows the workspace where it is mounted and hands
 * the composer to the places the frame shows it through `shown`.
 */
export function SocialsAreaHost({ shown, ...props }: SocialsAreaProps & { shown: StateCell<ReactNode> }) {
  const area = useSocialsArea(props);
  useLayoutEffect(() => shown.update(() => area.panel));
  useEffect(() => () => shown.update(() => null), [shown]);
  return area.workspace;
}
