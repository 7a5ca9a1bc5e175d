// One composer action on one document: under the file's Socials lock, with
// the document's state captured at the start and compared before every
// saved step, so an edit made meanwhile is never overwritten by the action.
import { SocialsActionInputChangedError, SocialsCreateUnconfirmedError } from "../../model/socials/postRecords";
import { ZernioApiError } from "../../model/socials/zernioApiError";
import type { Resource, SocialPost } from "../../model/documents/types";
import { SocialsUploadCancelledError } from "../../platform/native/socialsClient";
import type { SocialsFileLock } from "./fileLock";

export interface PostFile {
  path: string;
  name: string;
  body: string;
  resources: readonly Resource[];
}

export const UNCONFIRMED_NOTE = "Only continue after confirming this post is not in Zernio.";

/** What identifies the document's input to an action: a change of it means the file changed. */
export function inputSignature(file: PostFile, record: SocialPost): string {
  return JSON.stringify({
    path: file.path,
    name: file.name,
    body: file.body,
    resources: file.resources
      .filter((r) => !r.deleted)
      .map((r) => ({ id: r.id, type: r.type, title: r.title, url: r.url, createdAt: r.createdAt instanceof Date ? r.createdAt.toISOString() : r.createdAt, sectionId: r.sectionId ?? null })),
    social: { status: record.status, postId: record.postId ?? null, targets: record.targets, scheduledFor: record.scheduledFor ?? null, timezone: record.timezone ?? null, video: record.videoResourceId ?? null, thumbnail: record.thumbnailResourceId ?? null },
  });
}

/** A failure in the words the composer shows. */
export function failureText(error: unknown): string {
  if (error instanceof SocialsUploadCancelledError) return "Upload stopped — the post was not sent.";
  if (error instanceof ZernioApiError && error.status === 409) {
    const existing = (error.details as { existingPostId?: unknown } | undefined)?.existingPostId;
    if (typeof existing === "string") return `${error.message} (post ${existing}) Vary the caption, or open the existing post.`;
  }
  if (error instanceof Error && error.message.trim() !== "") return error.message;
  return "The Socials action failed.";
}

export const isUnconfirmed = (error: unknown): boolean => error instanceof SocialsCreateUnconfirmedError;

export interface ActionContext {
  /** The record as it is now; each saved step becomes the document's record. */
  record(): SocialPost;
  save(record: SocialPost): Promise<void>;
  /** Throws when the file changed since the action began. */
  ensureCurrent(): void;
}

/**
 * Runs `work` under the file's lock. `current` gives the document as it is
 * now (null when it is no longer open); `write` stores a record into it.
 */
export async function runPostAction<T>(
  lock: SocialsFileLock,
  current: () => { file: PostFile; record: SocialPost } | null,
  write: (path: string, record: SocialPost) => Promise<void>,
  work: (context: ActionContext) => Promise<T>,
): Promise<T> {
  const start = current();
  if (!start) throw new SocialsActionInputChangedError();
  const release = lock.acquire(start.file.path, "user");
  try {
    let expected = inputSignature(start.file, start.record);
    let record = start.record;
    const ensureCurrent = () => {
      const now = current();
      if (!now || now.file.path !== start.file.path || inputSignature(now.file, now.record) !== expected) throw new SocialsActionInputChangedError();
    };
    return await work({
      record: () => record,
      ensureCurrent,
      save: async (next) => {
        ensureCurrent();
        await write(start.file.path, next);
        record = next;
        expected = inputSignature(start.file, next);
      },
    });
  } finally {
    release();
  }
}

/** A post record started over as an unsent draft, for the user who checked Zernio. */
export function resetAttempt(record: SocialPost): SocialPost {
  if (record.postId !== undefined) throw new Error("A post already linked to Zernio cannot be reset as a new attempt.");
  const next: SocialPost = { ...record, status: "draft" };
  for (const key of ["requestId", "requestPrepared", "createAttempt", "createAttemptInvalid", "recoveryCheckedAt", "error"] as const) delete next[key];
  return next;
}
