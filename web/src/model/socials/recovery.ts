// Which unlinked documents may hold a post Zernio created without telling
// us, and which of Zernio's posts could be it.
import type { SocialPost, SocialStatus } from "../documents/types";
import type { MediaChoice } from "./media";
import { POST_ID, type ZernioPost } from "./postRecords";

export const REQUEST_KEY = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

const RECOVERABLE: readonly SocialStatus[] = ["draft", "failed", "published"];
const LIVE = ["publishing", "published", "partial"];
export const MAX_RECOVERY_CANDIDATES = 25;

/** The one shape in which an older version saved a post-now key without its attempt: a video and its thumbnail to these networks. */
const OLDER_PLATFORMS = ["facebook", "instagram", "linkedin", "twitter", "youtube"];

/** An unlinked record with a key but neither preparation nor attempt: an older version may have sent it. */
export const hasOlderKey = (record: SocialPost): boolean =>
  record.postId === undefined && record.requestId !== undefined && !record.requestPrepared && record.createAttempt === undefined;

/** What the record alone tells of the older shape: a draft with two uploads to exactly those networks, one account each. */
function olderRecordShape(record: SocialPost): boolean {
  if (!hasOlderKey(record) || record.createAttemptInvalid || !REQUEST_KEY.test(record.requestId!) || record.status !== "draft") return false;
  const platforms = record.targets.map((t) => t.platform).sort();
  return record.media?.length === 2 && platforms.length === OLDER_PLATFORMS.length && platforms.every((p, i) => p === OLDER_PLATFORMS[i]);
}

/**
 * When the record is in the older shape for `media` (a local video and its
 * local thumbnail, the only two media of the document, each with its upload),
 * the time its request was made: the newest upload's. Null otherwise.
 */
export function olderAttemptTime(record: SocialPost, media: MediaChoice): string | null {
  if (!olderRecordShape(record)) return null;
  const { video, thumbnail } = media;
  if (video?.origin !== "local" || thumbnail?.origin !== "local") return null;
  if (media.videos.length + media.allImages.length !== 2 || media.unavailable.length > 0) return null;
  const uploads = record.media!;
  if (!uploads.some((m) => m.resourceId === video.resource.id) || !uploads.some((m) => m.resourceId === thumbnail.resource.id)) return null;
  const times = uploads.map((m) => Date.parse(m.uploadedAt));
  if (times.some(Number.isNaN)) return null;
  return new Date(Math.max(...times)).toISOString();
}

/**
 * An unlinked record whose saved post-now request is whole enough to
 * recognise the post it may have made: a saved attempt, or the older shape
 * (whose media are checked once the document is read). Its uploads must be
 * there: their addresses, made for this request alone, are what tell the
 * post apart from one with the same text made some other way.
 */
export function recoveryEligible(record: SocialPost): boolean {
  if (olderRecordShape(record)) return true;
  if (record.postId !== undefined || record.requestPrepared || record.createAttemptInvalid || !record.media?.length) return false;
  if (!record.requestId || !REQUEST_KEY.test(record.requestId) || !RECOVERABLE.includes(record.status)) return false;
  const attempt = record.createAttempt;
  return attempt !== undefined && attempt.mode === "publishNow" && attempt.requestId === record.requestId;
}

/** Zernio's posts that may be the one created: on their way out or out, with a real id; a bounded few. */
export function recoveryCandidates(posts: readonly ZernioPost[]): ZernioPost[] {
  return posts.filter((post) => POST_ID.test(post._id) && LIVE.includes(String(post.status))).slice(0, MAX_RECOVERY_CANDIDATES);
}
