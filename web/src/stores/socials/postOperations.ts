// The other things the composer asks of a post already in Zernio: cancel
// it while it cannot be live yet, and retry the destinations that failed.
import { ZernioApiError } from "../../model/socials/zernioApiError";
import type { SocialPost } from "../../model/documents/types";
import type { ZernioClient } from "./zernioClient";

const CANCELLABLE = ["draft", "scheduled", "failed"];

/** Deletes the post in Zernio (gone already counts) and gives back an unlinked draft. */
export async function cancelPost(zernio: Pick<ZernioClient, "deletePost">, record: SocialPost): Promise<SocialPost> {
  if (record.postId === undefined) throw new Error("This post has not been sent to Zernio, so there is nothing to cancel.");
  if (!CANCELLABLE.includes(record.status)) throw new Error(`A ${record.status} post cannot be cancelled because it may already be live.`);
  try {
    await zernio.deletePost(record.postId);
  } catch (error) {
    if (!(error instanceof ZernioApiError && error.status === 404)) throw error;
  }
  const next: SocialPost = { ...record, status: "draft" };
  for (const key of ["postId", "scheduledFor", "timezone", "requestId", "requestPrepared", "createAttempt", "createAttemptInvalid", "recoveryCheckedAt", "error"] as const) delete next[key];
  return next;
}

/** Asks Zernio to retry the failed destinations with what it already holds. */
export async function retryDestinations(zernio: Pick<ZernioClient, "retryPost">, record: SocialPost): Promise<SocialPost> {
  if (record.postId === undefined) throw new Error("This post never reached Zernio, so there is nothing to retry.");
  if (record.status !== "failed" && record.status !== "partial") throw new Error(`A ${record.status} post has no failed destinations to retry.`);
  await zernio.retryPost(record.postId);
  const next: SocialPost = { ...record, status: "publishing" };
  delete next.error;
  return next;
}
