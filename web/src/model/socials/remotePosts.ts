// Zernio's post records brought back into the documents: the status, the
// delivery links, the error and the publication time a sync writes into a
// linked document's record, and the shape the workspace lists them in.
import { SOCIAL_STATUSES, type SocialPost, type SocialStatus } from "../documents/types";
import { platformUrlsOf } from "./postRecords";
import { wallTimeInstant } from "./schedule";
import type { CalendarItem, RemotePost, RemoteResult } from "./workspace/records";
import { findSocialPlatform } from "../documents/socialPlatforms";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);

/** Zernio's status in this system's words; anything unknown reads as a draft. */
export function remoteStatus(post: Record<string, unknown>): SocialStatus {
  const status = typeof post.status === "string" ? post.status.toLowerCase() : "";
  return (SOCIAL_STATUSES as readonly string[]).includes(status) ? (status as SocialStatus) : "draft";
}

function results(post: Record<string, unknown>): Record<string, unknown>[] {
  const list = Array.isArray(post.platformResults) ? post.platformResults : Array.isArray(post.platforms) ? post.platforms : [];
  return list.filter(isRecord);
}

/** The post's error: its own, else its first network's. */
export function remoteError(post: Record<string, unknown>): string | undefined {
  const own = text(post.errorMessage) ?? text(post.error);
  if (own) return own;
  const first = results(post)[0];
  return first ? (text(first.errorMessage) ?? text(first.error)) : undefined;
}

/** An instant as ISO: times with "Z" or an offset as they say, wall times in `zone`, else `fallbackZone`. */
export function instantIso(value: string, zone: string | undefined, fallbackZone?: string): string | undefined {
  if (/(?:Z|[+-]\d{2}:?\d{2})$/i.test(value)) {
    const instant = Date.parse(value);
    return Number.isNaN(instant) ? undefined : new Date(instant).toISOString();
  }
  const instant = wallTimeInstant(value, zone ?? fallbackZone);
  return instant === null ? undefined : new Date(instant).toISOString();
}

/** When a published or partly published post went out. */
function publishedIso(post: Record<string, unknown>, fallbackZone?: string): string | undefined {
  const at = text(post.publishedAt) ?? text(post.scheduledFor) ?? text(post.createdAt);
  return at ? instantIso(at, text(post.timezone), fallbackZone) : undefined;
}

/** The record with Zernio's view of its post, or null when Zernio says nothing new. */
export function mergeRemotePost(record: SocialPost, post: Record<string, unknown>, nowIso: string, fallbackZone?: string): SocialPost | null {
  const status = remoteStatus(post);
  const urls = { ...(record.platformUrls ?? {}), ...platformUrlsOf(post) };
  const error = remoteError(post);
  const next: SocialPost = { ...record, status, lastSyncedAt: nowIso };
  if (Object.keys(urls).length > 0) next.platformUrls = urls;
  if (error) next.error = error;
  else delete next.error;
  if (status === "published" || status === "partial") {
    const published = publishedIso(post, fallbackZone);
    if (published) next.publishedAt = published;
  }
  const same =
    next.status === record.status &&
    next.error === record.error &&
    next.publishedAt === record.publishedAt &&
    JSON.stringify(next.platformUrls ?? {}) === JSON.stringify(record.platformUrls ?? {});
  return same ? null : next;
}

/** A Zernio post as the workspace lists it. */
export function asRemotePost(post: Record<string, unknown>): RemotePost {
  const platforms: RemoteResult[] = results(post).map((entry) => {
    const account = isRecord(entry.accountId) ? entry.accountId._id : entry.accountId;
    const result: RemoteResult = {};
    for (const [key, value] of [["platform", entry.platform], ["status", entry.status], ["error", entry.errorMessage ?? entry.error], ["accountId", account], ["platformPostUrl", entry.platformPostUrl], ["url", entry.url]] as const)
      if (typeof value === "string" && value !== "") result[key] = value;
    return result;
  });
  const remote: RemotePost = { platforms };
  for (const key of ["_id", "title", "content", "status", "scheduledFor", "timezone", "createdAt", "updatedAt", "publishedAt"] as const) {
    const value = post[key];
    if (typeof value === "string") remote[key] = value;
  }
  return remote;
}

const DISPLAY_TITLE_LIMIT = 60;

/** What a Zernio post is called on the calendar: the first line of its text, cut to 59 characters and an ellipsis beyond 60. */
export function postDisplayTitle(post: Record<string, unknown>): string {
  const content = typeof post.content === "string" ? post.content : "";
  const line = content.split(/\r?\n/).map((l) => l.trim()).find((l) => l !== "");
  if (!line) return "Untitled post";
  const chars = Array.from(line);
  return chars.length > DISPLAY_TITLE_LIMIT ? `${chars.slice(0, DISPLAY_TITLE_LIMIT - 1).join("")}…` : line;
}

/** Zernio's posts that no document is linked to, on the calendar at their publication time, else their schedule. */
export function remoteCalendarItems(posts: readonly Record<string, unknown>[], linked: ReadonlySet<string>, fallbackZone: string): CalendarItem[] {
  const items: CalendarItem[] = [];
  for (const post of posts) {
    const id = text(post._id);
    if (!id || linked.has(id)) continue;
    const status = remoteStatus(post);
    const scheduled = text(post.scheduledFor);
    const startIso = status === "published" || status === "partial" ? publishedIso(post, fallbackZone) : scheduled ? instantIso(scheduled, text(post.timezone), fallbackZone) : undefined;
    if (!startIso) continue;
    const remote = asRemotePost(post);
    const networks = [...new Set((remote.platforms ?? []).map((r) => findSocialPlatform(r.platform ?? "")?.id).filter((n): n is NonNullable<typeof n> => n !== undefined))];
    items.push({
      key: `remote:${id}`, source: "remote", filePath: "", postId: id, title: postDisplayTitle(post), status, networks, startIso,
      ...(scheduled ? { scheduledFor: scheduled } : {}), ...(text(post.timezone) ? { timezone: text(post.timezone)! } : {}),
    });
  }
  return items.sort((a, b) => a.startIso.localeCompare(b.startIso) || a.key.localeCompare(b.key));
}
