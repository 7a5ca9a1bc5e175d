// The workspace's rows: the scheduled posts of local files, the files with a
// post, and Zernio's posts, merged into one record per post.
import { SOCIAL_STATUSES, type SocialPost, type SocialStatus } from "../../documents/types";
import { findSocialPlatform } from "../../documents/socialPlatforms";

export interface CalendarItem {
  key: string;
  /** Only Zernio holds the post; a file's otherwise. */
  source?: "remote";
  /** The file's path; empty for a post only Zernio holds. */
  filePath: string;
  postId?: string;
  title: string;
  status: SocialStatus;
  networks: string[];
  scheduledFor?: string;
  timezone?: string;
  startIso: string;
}

export interface LocalEntry {
  filePath: string;
  title: string;
  record: SocialPost;
}

export interface RemoteResult {
  platform?: string;
  status?: string;
  error?: string;
  accountId?: string;
  platformPostUrl?: string;
  url?: string;
}

export interface RemotePost {
  _id?: string;
  title?: string;
  content?: string;
  status?: string;
  scheduledFor?: string;
  timezone?: string;
  createdAt?: string;
  updatedAt?: string;
  publishedAt?: string;
  platforms?: RemoteResult[];
}

export interface WorkspaceRecord {
  key: string;
  source: "local" | "remote";
  filePath?: string;
  postId?: string;
  title: string;
  status: SocialStatus;
  networks: string[];
  links: Record<string, string>;
  error?: string;
  scheduledFor?: string;
  timezone?: string;
  startIso?: string;
  item?: CalendarItem;
  local?: SocialPost;
  remote?: RemotePost;
  activityAt: number | null;
  activityLabel: string;
}

const knownStatus = (value: string | undefined): SocialStatus | null => {
  const lower = value?.toLowerCase();
  return (SOCIAL_STATUSES as readonly string[]).includes(lower ?? "") ? (lower as SocialStatus) : null;
};
const knownNetwork = (name: string | undefined) => (name ? (findSocialPlatform(name)?.id ?? null) : null);
const union = (a: readonly string[], b: readonly (string | null)[]) => [...new Set([...a, ...b.filter((n): n is string => n !== null)])];

/** Makes `record`'s activity the latest of its own and the candidates that carry a time. */
function touch(record: WorkspaceRecord, candidates: [string, string | undefined][]): void {
  for (const [label, at] of candidates) {
    const time = at ? Date.parse(at) : NaN;
    if (!Number.isNaN(time) && (record.activityAt === null || time > record.activityAt)) {
      record.activityAt = time;
      record.activityLabel = label;
    }
  }
}

/** The remote post's title, else its first non-empty line of text (at most 80 characters). */
export function remoteTitle(post: RemotePost): string {
  if (post.title?.trim()) return post.title.trim();
  const line = (post.content ?? "").split("\n").map((l) => l.trim()).find((l) => l !== "");
  if (!line) return "Untitled remote post";
  const chars = [...line];
  return chars.length > 80 ? `${chars.slice(0, 79).join("")}…` : line;
}

export function mergeRecords(items: readonly CalendarItem[], entries: readonly LocalEntry[], remote: readonly RemotePost[]): WorkspaceRecord[] {
  const records: WorkspaceRecord[] = [];
  const byPost = (id: string | undefined) => (id ? records.find((r) => r.postId === id) : undefined);
  for (const item of items) {
    const record: WorkspaceRecord = {
      key: item.key, source: item.source ?? "local", ...(item.source === "remote" ? {} : { filePath: item.filePath }), ...(item.postId ? { postId: item.postId } : {}), title: item.title, status: item.status, networks: [...item.networks],
      links: {}, ...(item.scheduledFor ? { scheduledFor: item.scheduledFor } : {}), ...(item.timezone ? { timezone: item.timezone } : {}), startIso: item.startIso, item, activityAt: null, activityLabel: "",
    };
    touch(record, [[item.status === "published" || item.status === "partial" ? "Published" : "Scheduled", item.startIso]]);
    records.push(record);
  }
  for (const entry of entries) {
    const post = entry.record;
    let record = byPost(post.postId) ?? records.find((r) => r.filePath === entry.filePath);
    if (!record) {
      record = { key: entry.filePath, source: "local", filePath: entry.filePath, title: entry.title, status: post.status, networks: [], links: {}, activityAt: null, activityLabel: "Local post" };
      records.push(record);
    }
    record.local = post;
    record.filePath ??= entry.filePath;
    if (post.postId) record.postId ??= post.postId;
    record.networks = union(record.networks, post.targets.map((t) => knownNetwork(t.platform)));
    record.links = { ...(post.platformUrls ?? {}), ...record.links };
    if (post.error) record.error ??= post.error;
    if (post.scheduledFor && !record.scheduledFor) {
      record.scheduledFor = post.scheduledFor;
      if (post.timezone) record.timezone = post.timezone;
    }
    touch(record, [["Publish attempted", post.createAttempt?.attemptedAt], ["Synced", post.lastSyncedAt]]);
  }
  for (const post of remote) {
    if (!post._id) continue;
    let record = byPost(post._id);
    if (!record) {
      record = { key: `remote:${post._id}`, source: "remote", postId: post._id, title: remoteTitle(post), status: "draft", networks: [], links: {}, activityAt: null, activityLabel: "Remote post" };
      records.push(record);
    }
    record.remote = post;
    record.status = knownStatus(post.status ?? record.status) ?? "draft";
    const results = post.platforms ?? [];
    record.networks = union(record.networks, results.map((r) => knownNetwork(r.platform)));
    for (const result of results) {
      const url = result.platformPostUrl ?? result.url;
      const network = knownNetwork(result.platform);
      if (network && url) record.links[network] = url;
    }
    if (post.scheduledFor) record.scheduledFor = post.scheduledFor;
    if (post.timezone) record.timezone = post.timezone;
    const failed = results.find((r) => r.status?.toLowerCase() === "failed");
    if (failed?.error) record.error = failed.error;
    else delete record.error;
    touch(record, [["Created", post.createdAt], ["Updated", post.updatedAt], ["Published", post.publishedAt]]);
  }
  return records.sort((a, b) => (b.activityAt ?? -Infinity) - (a.activityAt ?? -Infinity) || a.title.localeCompare(b.title));
}

export const WORKSPACE_STATUS_LABELS: Record<SocialStatus, string> = {
  draft: "Draft", scheduled: "Scheduled", publishing: "Publishing", published: "Published", failed: "Failed", partial: "Partially delivered", cancelled: "Cancelled",
};

export interface WorkspaceSummary {
  total: string;
  chips: { status: SocialStatus; count: number; tooltip: string }[];
  issues: string;
}

export function summarise(records: readonly WorkspaceRecord[]): WorkspaceSummary {
  const chips = SOCIAL_STATUSES.map((status) => ({ status, count: records.filter((r) => r.status === status).length }))
    .filter((chip) => chip.count > 0)
    .map((chip) => ({ ...chip, tooltip: `${chip.count} ${WORKSPACE_STATUS_LABELS[chip.status].toLowerCase()}` }));
  const issues = records.filter((r) => r.status === "failed" || r.status === "partial" || !!r.error).length;
  return { total: `${records.length} total`, chips, issues: `${issues} issue${issues === 1 ? "" : "s"}` };
}

/** The tone of a delivery row, read from its status text. */
export function deliveryTone(statusText: string, error: string | undefined, recordStatus: SocialStatus): SocialStatus {
  if (error) return "failed";
  const text = statusText.toLowerCase();
  const has = (...words: string[]) => words.some((word) => text.includes(word));
  if (has("fail", "error", "reject")) return "failed";
  if (has("partial", "warning")) return "partial";
  if (has("cancel")) return "cancelled";
  if (has("publishing", "processing", "pending")) return "publishing";
  if (has("published", "delivered", "success", "synced")) return "published";
  if (has("scheduled", "queued")) return "scheduled";
  if (has("draft")) return "draft";
  return recordStatus;
}
