// What the Socials workspace changes on a post: its time moved or removed,
// its failed destinations retried. Each runs under the document's Socials
// lock and compares the record before every step, so an edit made meanwhile
// is kept; when Zernio already holds the post, Zernio is changed first and the
// file after, and every message says which of the two happened.
import type { SocialPost } from "../../model/documents/types";
import { wallTimeInstant } from "../../model/socials/schedule";
import type { SocialsFileLock } from "./fileLock";
import { cancelPost, retryDestinations } from "./postOperations";
import type { ZernioClient } from "./zernioClient";

export interface WorkspaceActionDeps {
  lock: SocialsFileLock;
  /** The document's record as it is now; null when it holds none. */
  record(path: string): SocialPost | null;
  save(path: string, record: SocialPost): Promise<void>;
  zernio: Pick<ZernioClient, "updatePost" | "deletePost" | "retryPost">;
  /** Asks Zernio for the latest state once the action is over. */
  sync(): void;
}

/** The post the workspace acts on: a file's, or one that only Zernio holds. */
export interface WorkspaceTarget {
  source: "local" | "remote";
  filePath?: string;
  postId?: string;
}

const LIVE = ["publishing", "published", "partial"];

/** Runs `step`, failing with `message` when it fails. */
async function step<T>(message: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work();
  } catch (error) {
    console.error("Socials workspace:", error);
    throw new Error(message);
  }
}

async function underLock(deps: WorkspaceActionDeps, target: WorkspaceTarget, outside: string, work: (path: string, record: SocialPost, unchanged: () => boolean) => Promise<void>): Promise<void> {
  const path = target.filePath;
  if (target.source === "remote" || !path) throw new Error(outside);
  const release = deps.lock.acquire(path, "user");
  let linked = false;
  try {
    const record = deps.record(path);
    if (!record) throw new Error(outside);
    const before = JSON.stringify(record);
    const unchanged = () => JSON.stringify(deps.record(path)) === before;
    linked = record.postId !== undefined;
    await work(path, record, unchanged);
  } finally {
    release();
    if (linked) deps.sync();
  }
}

/** Moves a file's post to `scheduledFor` ("YYYY-MM-DDTHH:MM:SS") in `timezone`. */
export function reschedulePost(deps: WorkspaceActionDeps, target: WorkspaceTarget, scheduledFor: string, timezone: string): Promise<void> {
  return underLock(deps, target, "That post was scheduled outside Velmar. Reschedule it in Zernio.", async (path, record, unchanged) => {
    if (LIVE.includes(record.status)) throw new Error("That post may already be live, so it cannot be rescheduled in Velmar.");
    if (wallTimeInstant(scheduledFor, timezone) === null) throw new Error("That is not a valid time for this post.");
    const next: SocialPost = { ...record, scheduledFor, timezone };
    if (record.postId === undefined) {
      if (!unchanged()) throw new Error("The post changed while its new time was being saved. Your newer edits were kept.");
      await step("Couldn't save that new post time. The date was put back.", () => deps.save(path, next));
      return;
    }
    const postId = record.postId;
    if (!unchanged()) throw new Error("The post changed before it was rescheduled, so Zernio was not updated.");
    await step("Couldn't reschedule that post on Zernio. The date was put back.", () => deps.zernio.updatePost(postId, { isDraft: false, scheduledFor, timezone }));
    if (!unchanged()) throw new Error("Zernio was rescheduled, but the file changed meanwhile. Your newer local edits were kept.");
    await step("Zernio was updated, but Velmar couldn't save the new time locally.", () => deps.save(path, { ...next, status: "scheduled" }));
  });
}

/** Takes a file's post off the calendar: a local draft loses its time, a post Zernio holds is cancelled there. */
export function unschedulePost(deps: WorkspaceActionDeps, target: WorkspaceTarget): Promise<void> {
  return underLock(deps, target, "That post was scheduled outside Velmar. Cancel it in Zernio.", async (path, record, unchanged) => {
    if (LIVE.includes(record.status)) throw new Error("That post may already be live, so it cannot be cancelled here.");
    if (record.postId === undefined) {
      const next: SocialPost = { ...record };
      delete next.scheduledFor;
      delete next.timezone;
      if (!unchanged()) throw new Error("The draft changed while it was being unscheduled. Your newer edits were kept.");
      await step("Couldn't remove that draft from the schedule.", () => deps.save(path, next));
      return;
    }
    if (!unchanged()) throw new Error("The post changed before cancellation, so Zernio was not updated.");
    const next = await step("Couldn't cancel that post on Zernio.", () => cancelPost(deps.zernio, record));
    if (!unchanged()) throw new Error("Zernio cancelled the post, but the file changed meanwhile. Your newer local edits were kept.");
    await step("The post was cancelled on Zernio, but Velmar couldn't save the local draft.", () => deps.save(path, next));
  });
}

/** Asks Zernio to retry a post's failed destinations; a file's post is then marked publishing. */
export async function retryFromWorkspace(deps: WorkspaceActionDeps, target: WorkspaceTarget): Promise<void> {
  if (target.source === "remote") {
    if (!target.postId) throw new Error("This post never reached Zernio, so there is nothing to retry.");
    try {
      await deps.zernio.retryPost(target.postId);
    } finally {
      deps.sync();
    }
    return;
  }
  await underLock(deps, target, "This post never reached Zernio, so there is nothing to retry.", async (path, record, unchanged) => {
    const next = await retryDestinations(deps.zernio, record);
    if (!unchanged()) throw new Error("Zernio accepted the retry, but the file changed meanwhile. Your newer edits were kept and delivery status is refreshing.");
    await step("Zernio accepted the retry, but Velmar couldn't save its local status. Delivery status is refreshing.", () => deps.save(path, next));
  });
}
