// Which unlinked documents may hold a post Zernio created without telling
// us, and which of Zernio's posts could be it.
import type { SocialPost, SocialStatus } from "../documents/types";
import { POST_ID, type ZernioPost } from "./postRecords";

export const REQUEST_KEY = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

const RECOVERABLE: readonly SocialStatus[] = ["draft", "failed", "published"];
const LIVE = ["publishing", "published", "partial"];
export const MAX_RECOVERY_CANDIDATES = 25;

/** An unlinked record whose saved post-now attempt is whole enough to recognise the post it may have made. */
export function recoveryEligible(record: SocialPost): boolean {
  if (record.postId !== undefined || record.requestPrepared || record.createAttemptInvalid) return false;
  if (!record.requestId || !REQUEST_KEY.test(record.requestId) || !RECOVERABLE.includes(record.status)) return false;
  const attempt = record.createAttempt;
  return attempt !== undefined && attempt.mode === "publishNow" && attempt.requestId === record.requestId;
}

/** Zernio's posts that may be the one created: on their way out or out, with a real id; a bounded few. */
export function recoveryCandidates(posts: readonly ZernioPost[]): ZernioPost[] {
  return posts.filter((post) => POST_ID.test(post._id) && LIVE.includes(String(post.status))).slice(0, MAX_RECOVERY_CANDIDATES);
}
