// Sending a post document to Zernio without ever making two copies: the
// request key and a fingerprint of the request are saved into the document
// before anything is sent, uploads are saved as they finish, and a post
// whose creation was not confirmed is recovered rather than sent again.
import { postChecks, type PostFinding } from "../../model/socials/checks";
import { compilePost, type PostMode } from "../../model/socials/compile";
import { chooseMedia, type MediaCandidate } from "../../model/socials/media";
import { platformUrlsOf, POST_ID, SocialsCreateUnconfirmedError, SocialsRecoveryMismatchError, type ZernioPost } from "../../model/socials/postRecords";
import { hasOlderKey, olderAttemptTime, REQUEST_KEY } from "../../model/socials/recovery";
import { ZernioApiError } from "../../model/socials/zernioApiError";
import { SOCIAL_STATUSES, type Resource, type SocialPost, type SocialStatus } from "../../model/documents/types";
import type { SocialPlatformId } from "../../model/documents/socialPlatforms";
import type { SocialsTransport } from "../../platform/native/socialsClient";
import { chosenMedia, uploadCandidate, uploadIsFresh, withUpload } from "./mediaUploads";
import type { ZernioClient } from "./zernioClient";

export interface PublishInput {
  body: string;
  fileName: string;
  resources: readonly Resource[];
  record: SocialPost;
  mode: PostMode;
  textLimits?: Partial<Record<SocialPlatformId, number>>;
  /** The targets of the current profile, when known. */
  availableTargets?: readonly { platform: string; accountId: string }[] | null;
  now(): number;
  newId(): string;
  sha256(text: string): Promise<string>;
  onStatus(text: string): void;
  /** The upload running now (its id, for "Stop upload"), or null when none is. */
  onUpload(upload: { uploadId: string; title: string } | null): void;
  /** Writes the record into the document; the flow goes on only once it is written. */
  checkpoint(record: SocialPost): Promise<void>;
  /** Throws when the document changed since the action began. */
  ensureCurrent(): void;
}

const HOUR = 3_600_000;
export const NO_SCHEDULE_TIME = "Choose a date and time before scheduling this post.";
const CHECK_ZERNIO = "Check Zernio before starting a new attempt.";
const LOCKED: readonly SocialStatus[] = ["publishing", "published", "partial"];

const fail = (message: string) => new Error(message);
const errorsOf = (findings: PostFinding[]) => findings.filter((f) => f.severity === "error").map((f) => f.message);

function without<K extends keyof SocialPost>(record: SocialPost, ...keys: K[]): SocialPost {
  const copy = { ...record };
  for (const key of keys) delete copy[key];
  return copy;
}

/** Whether an attempt's time still lies in Zernio's 24-hour duplicate-protection window. */
export function inRetryWindow(attemptedAt: string, now: number): boolean {
  const at = Date.parse(attemptedAt);
  return !Number.isNaN(at) && at <= now + 5 * 60_000 && now - at < 24 * HOUR;
}

export async function publishPost(zernio: ZernioClient, transport: SocialsTransport, input: PublishInput): Promise<{ record: SocialPost; post: ZernioPost }> {
  const { mode } = input;
  let record = input.record;
  const save = async (next: SocialPost) => {
    input.ensureCurrent();
    await input.checkpoint(next);
    record = next;
  };
  const linked = record.postId !== undefined;

  // 1–3: what may be sent at all.
  if (LOCKED.includes(record.status)) throw fail(`A ${record.status} post cannot be changed or published again. Sync with Zernio for its latest status.`);
  if (input.availableTargets) {
    const available = new Set(input.availableTargets.map((t) => `${t.platform}:${t.accountId}`));
    const missing = record.targets.filter((t) => !available.has(`${t.platform}:${t.accountId}`)).length;
    if (missing > 0)
      throw fail(`${missing} selected account${missing === 1 ? " is" : "s are"} not active in the current Zernio profile. Choose the matching profile or remove ${missing === 1 ? "it" : "them"} before sending.`);
  }
  if (mode === "schedule" && !record.scheduledFor) throw fail(NO_SCHEDULE_TIME);
  const checked = (sizes?: ReadonlyMap<string, number>) => {
    const media = chooseMedia(input.resources, record);
    const compiled = compilePost({ body: input.body, fileName: input.fileName, record, media, mode });
    const checkRecord = mode === "publishNow" ? without(record, "scheduledFor", "timezone") : record;
    const errors = mode === "draft" ? [] : errorsOf(postChecks({ compiled, media, record: checkRecord, mode, now: input.now(), textLimits: input.textLimits, sizes }));
    if (errors.length > 0) throw fail(errors.join("\n"));
    return { media, compiled };
  };
  let { media } = checked();

  // 4–5: saved recovery details must be sound before anything is sent.
  if (!linked) {
    if (record.createAttemptInvalid) throw fail(`This post's saved recovery details are damaged. Velmar did not contact Zernio. ${CHECK_ZERNIO}`);
    if (record.requestId !== undefined && !REQUEST_KEY.test(record.requestId)) throw fail(`This post's saved recovery key is damaged. Velmar did not contact Zernio. ${CHECK_ZERNIO}`);
    if (record.createAttempt && record.createAttempt.requestId !== record.requestId) throw fail(`This post's saved recovery details do not match. Velmar did not contact Zernio. ${CHECK_ZERNIO}`);
    if (record.requestPrepared && (!record.requestId || record.createAttempt)) throw fail(`This post's saved recovery details are inconsistent. Velmar did not contact Zernio. ${CHECK_ZERNIO}`);
  }
  // A key saved without its attempt may already have made a post. Only the
  // one shape an older version saved that way can be rebuilt exactly; for
  // anything else only the user can tell.
  let olderAttemptAt: string | null = null;
  if (hasOlderKey(record)) {
    olderAttemptAt = mode === "publishNow" ? olderAttemptTime(record, media) : null;
    if (olderAttemptAt === null || !inRetryWindow(olderAttemptAt, input.now()))
      throw fail(`Velmar found an older unconfirmed post without enough exact recovery details. It did not upload or contact Zernio. ${CHECK_ZERNIO}`);
  }
  const mayExist = !linked && (record.createAttempt !== undefined || olderAttemptAt !== null);

  // 6: sizes of the local media, for the checks that need them.
  const chosen = () => chosenMedia(media);
  const fingerprints = new Map<string, { fingerprint: string; bytes: number }>();
  const fingerprintOf = async (candidate: MediaCandidate) => {
    let found = fingerprints.get(candidate.resource.id);
    if (!found) {
      found = await transport.fingerprintMedia(candidate.resource.url);
      fingerprints.set(candidate.resource.id, found);
    }
    return found;
  };
  const sizes = () => new Map([...fingerprints].map(([id, f]) => [id, f.bytes]));
  if (mode !== "draft") {
    for (const candidate of chosen()) if (candidate.origin === "local") await fingerprintOf(candidate);
    ({ media } = checked(sizes()));
  }

  // 7: the request key, saved before any upload.
  if (!linked && !record.requestId) await save({ ...record, requestId: input.newId(), requestPrepared: true });

  // 8: uploads, each saved as soon as it is done.
  if (media.unavailable.length > 0) {
    const [first] = media.unavailable;
    throw fail(media.unavailable.length === 1 ? `${first!.title} is a Needs sync Resource. Reconnect or remove it before posting.` : `${media.unavailable.length} media Resources need sync. Reconnect or remove them before posting.`);
  }
  for (const candidate of chosen()) {
    if (candidate.origin !== "local") continue;
    const { fingerprint } = await fingerprintOf(candidate);
    const upload = record.media?.find((m) => m.resourceId === candidate.resource.id);
    if (uploadIsFresh(upload, fingerprint, input.now())) continue;
    if (mayExist) throw fail("This unconfirmed post's media has changed or is no longer recoverable. Velmar did not upload or retry it. Restore the original media and check Zernio.");
    const uploadId = input.newId();
    const title = candidate.resource.title;
    input.onStatus(`Uploading ${title}…`);
    input.onUpload({ uploadId, title });
    let entry;
    try {
      entry = await uploadCandidate(transport, candidate, uploadId, input.now, (percent) => input.onStatus(`Uploading ${title} — ${percent}%`));
    } finally {
      input.onUpload(null);
    }
    await save({ ...record, media: withUpload(record.media, entry) });
  }
  const kept = new Set(chosen().map((c) => c.resource.id));
  if ((record.media ?? []).some((m) => !kept.has(m.resourceId))) await save({ ...record, media: (record.media ?? []).filter((m) => kept.has(m.resourceId)) });

  // 9: the post as it will be sent, checked once more with the sizes Zernio took, and by Zernio.
  const uploadedSizes = () => {
    const known = sizes();
    for (const upload of record.media ?? []) if (upload.bytes !== undefined) known.set(upload.resourceId, upload.bytes);
    return known;
  };
  const { compiled } = checked(mode === "draft" ? undefined : uploadedSizes());
  if (compiled.missingUploads.length > 0) throw fail(`Media is not ready: ${compiled.missingUploads.map((m) => m.resource.title).join(", ")}`);
  if (mode !== "draft") {
    const validation = await zernio.validatePost(compiled.body);
    if (!validation.valid) throw fail(validation.errors.map((e) => e.message).join("\n") || "Zernio rejected this post.");
  }

  // 10: the attempt, saved before the request that may create the post.
  if (!linked) {
    const payloadSha256 = await input.sha256(JSON.stringify({ mode, body: compiled.body }));
    const attempt = record.createAttempt;
    if (attempt) {
      if (!inRetryWindow(attempt.attemptedAt, input.now()))
        throw fail("Velmar cannot safely retry this unconfirmed post because Zernio's 24-hour duplicate-protection window has expired. Check Zernio for the post before starting a new attempt.");
      if (attempt.mode !== mode || attempt.payloadSha256 !== payloadSha256)
        throw fail("This unconfirmed post has changed since Velmar sent it. Velmar did not retry it because that could publish a duplicate. Restore the original text, destinations, media, and posting mode, then check Zernio.");
      if (record.recoveryCheckedAt) await save(without(record, "recoveryCheckedAt"));
    } else {
      // An older key's request was made when its last upload was.
      const attemptedAt = olderAttemptAt ?? new Date(input.now()).toISOString();
      const next = without({ ...record, createAttempt: { requestId: record.requestId!, payloadSha256, attemptedAt, mode } }, "requestPrepared", "recoveryCheckedAt");
      await save(next);
    }
  }

  // 11: the one request that makes or changes the post.
  input.onStatus(mode === "publishNow" ? "Posting…" : "Sending to Zernio…");
  input.ensureCurrent();
  let post: ZernioPost;
  try {
    post = linked ? ((await zernio.updatePost(record.postId!, compiled.body)) as ZernioPost) : await zernio.createPost(compiled.body, record.requestId!);
  } catch (error) {
    if (linked) throw error;
    const existingId = error instanceof ZernioApiError && error.status === 409 && typeof (error.details as { existingPostId?: unknown } | undefined)?.existingPostId === "string" ? (error.details as { existingPostId: string }).existingPostId : undefined;
    if (mayExist && existingId && POST_ID.test(existingId)) {
      input.onStatus("Recovering post from Zernio…");
      try {
        post = await zernio.recoverPost(existingId, compiled.body);
      } catch (recovery) {
        if (recovery instanceof SocialsRecoveryMismatchError) await save({ ...record, status: "failed", error: recovery.message });
        throw recovery;
      }
    } else {
      const unconfirmed = error instanceof SocialsCreateUnconfirmedError || (error instanceof ZernioApiError && (error.status === 408 || error.status >= 500));
      const message = error instanceof Error ? error.message : String(error);
      if (unconfirmed) await save({ ...record, status: "failed", error: message });
      else await save(without(record, "createAttempt", "requestId", "requestPrepared"));
      throw error;
    }
  }

  // 12: the post as Zernio now holds it.
  const answered = SOCIAL_STATUSES.find((s) => s === post.status);
  const status: SocialStatus = answered ?? (mode === "draft" ? "draft" : mode === "publishNow" ? "publishing" : "scheduled");
  // Zernio's post now carries the uploads, so none is left waiting to be written to it.
  let next: SocialPost = without(record, "error", "createAttempt", "requestPrepared", "createAttemptInvalid", "recoveryCheckedAt", "mediaPendingSync");
  next = { ...next, status, postId: post._id, lastSyncedAt: new Date(input.now()).toISOString(), platformUrls: { ...(record.platformUrls ?? {}), ...platformUrlsOf(post) } };
  if (mode === "publishNow") next = without(next, "scheduledFor", "timezone");
  return { record: next, post };
}
