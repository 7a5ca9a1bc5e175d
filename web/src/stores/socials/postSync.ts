// The background sync of posts: Zernio's posts are listed, and each document
// linked to one of them takes Zernio's status, links, error and publication
// time. A document whose post-now request was never confirmed is looked for
// among Zernio's live posts, and linked when exactly one of them is the post
// its saved request would have made. Documents are maintained two at a time
// in a round-robin order that goes on where the last run stopped, each under
// its Socials lock and only from the record it holds at that moment; one the
// user acted on since the run began is left for the next run. A run asked
// for while one runs waits for it; a reset of the Socials state drops what a
// running one brings back; after Zernio says "too many requests" nothing is
// asked until its wait is over.
//
// A linked post that has not started going out keeps its media fresh: an
// upload close to Zernio's expiry, or of a file that changed, is sent again
// and saved at once with `mediaPendingSync`, which stays until Zernio's post
// carries the new uploads. A quit at any point leaves a record the next run
// finishes from.
import type { Resource, SocialPost } from "../../model/documents/types";
import { compilePost } from "../../model/socials/compile";
import { chooseMedia, type MediaCandidate, type MediaChoice } from "../../model/socials/media";
import { postMatches, postOfReply, type ZernioPost } from "../../model/socials/postRecords";
import { hasOlderKey, olderAttemptTime, recoveryCandidates, recoveryEligible } from "../../model/socials/recovery";
import { mergeRemotePost } from "../../model/socials/remotePosts";
import { ZernioApiError } from "../../model/socials/zernioApiError";
import type { SocialsFileLock } from "./fileLock";
import { KeyedJobQueue, roundRobin } from "./jobQueue";
import { chosenMedia, uploadCandidate, uploadIsFresh, withUpload, type MediaPort } from "./mediaUploads";
import { inputSignature } from "./postAction";
import { NO_SCHEDULE_TIME } from "./publish";
import type { PostsRange, ZernioClient } from "./zernioClient";

export interface SyncedDocument {
  path: string;
  record: SocialPost;
  /** The document's name, text and Resources as far as they are loaded; they tell that the user changed it. */
  input?: Omit<PostSource, "fileName"> & { name: string };
}

/** What a run reads and writes: the loaded documents with a post, as they are when asked. */
export interface PostSyncHost {
  documents(): readonly SyncedDocument[];
  save(path: string, record: SocialPost): Promise<void>;
  /** The document's text and Resources, read now; null when it cannot be read. */
  source(path: string): Promise<PostSource | null>;
}

export interface PostSource {
  body: string;
  fileName: string;
  resources: readonly Resource[];
}

export interface PostSyncRequest {
  profileId: string | null;
  range: PostsRange | null;
  /** Asked for by the user: unconfirmed posts are looked for first. */
  force?: boolean;
}

export interface PostSyncState {
  /** Zernio's posts of the last run. */
  remote: readonly ZernioPost[];
  running: boolean;
  error: string | null;
}

const INITIAL: PostSyncState = { remote: [], running: false, error: null };
const DEFAULT_WAIT_S = 60;

/** Linked posts whose media may still be replaced on Zernio. */
const NOT_YET_OUT = ["draft", "scheduled"];

const messageOf = (error: unknown) => (error instanceof Error && error.message.trim() !== "" ? error.message : "Zernio request failed");

export class SocialsPostSync {
  private current: PostSyncState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  private queued: PostSyncRequest | null = null;
  private running: Promise<void> | null = null;
  /** The request the running run serves. */
  private active: PostSyncRequest | null = null;
  private quietUntil = 0;
  private readonly queue = new KeyedJobQueue();
  /** Where the last run's round stopped. */
  private cursor: string | null = null;

  constructor(
    private readonly zernio: Pick<ZernioClient, "listPosts" | "getPost" | "updatePost">,
    private readonly lock: SocialsFileLock,
    private readonly now: () => number,
    private readonly media: MediaPort,
    private readonly newId: () => string,
  ) {}

  /** Forgets everything when the Socials state is reset (the key stored or removed): a running run's answers are dropped. */
  reset(): void {
    this.sequence += 1;
    this.queued = null;
    this.queue.clear();
    this.quietUntil = 0;
    this.set(INITIAL);
  }

  get state(): PostSyncState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(patch: Partial<PostSyncState>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /** Runs a sync now, or once the running one ends; settles when the runs it started are over. */
  sync(request: PostSyncRequest, host: PostSyncHost): Promise<void> {
    if (this.running) {
      // What a run for another profile or range brings back is no longer what is shown.
      if (this.active && !sameView(this.active, request)) this.sequence += 1;
      this.queued = { ...request, force: request.force === true || this.queued?.force === true };
      return this.running;
    }
    const loop = async () => {
      let next: PostSyncRequest | null = request;
      while (next) {
        this.queued = null;
        this.active = next;
        await this.runOnce(next, host);
        next = this.queued;
      }
      this.active = null;
    };
    this.running = loop().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async runOnce(request: PostSyncRequest, host: PostSyncHost): Promise<void> {
    if (this.now() < this.quietUntil) return;
    const mine = ++this.sequence;
    const documents = host.documents();
    const revisions = new Map(documents.map((doc) => [doc.path, this.lock.revision(doc.path)]));
    const signatures = new Map(documents.map((doc) => [doc.path, new Set([signatureOf(doc)])]));
    const unconfirmed = new Set(documents.filter((doc) => recoveryEligible(doc.record)).map((doc) => doc.path));
    this.set({ running: true });
    let posts: ZernioPost[];
    let pool: ZernioPost[];
    try {
      // A post made for an unconfirmed request may lie outside the calendar, or in another profile.
      posts = await this.zernio.listPosts(unconfirmed.size > 0 ? null : request.range, request.profileId);
      pool = unconfirmed.size > 0 && request.profileId !== null ? await this.zernio.listPosts(null, null) : posts;
    } catch (error) {
      if (mine === this.sequence) this.fail(error);
      return;
    }
    if (mine !== this.sequence) return;
    const byId = new Map(posts.map((post) => [post._id, post]));
    const failures: string[] = [];
    const run: MaintenanceRun = { mine, host, byId, candidates: recoveryCandidates(pool), signatures };
    for (const path of roundRobin([...revisions.keys()], this.cursor)) {
      const priority = request.force === true && unconfirmed.has(path) ? 1 : 0;
      const accepted = this.queue.add(
        path,
        async () => {
          if (mine !== this.sequence) return;
          this.cursor = path;
          try {
            await this.maintain(path, revisions.get(path)!, run);
          } catch (error) {
            console.error("Failed to maintain Socials post:", error);
            failures.push(messageOf(error));
            if (error instanceof ZernioApiError && error.status === 429) {
              this.quietUntil = this.now() + (error.retryAfter ?? DEFAULT_WAIT_S) * 1000;
              this.queue.clear();
            }
          }
        },
        priority,
      );
      if (!accepted) break; // full: the round goes on from here next time
    }
    await this.queue.idle();
    if (mine === this.sequence) this.set({ remote: posts, running: false, error: failures[0] ?? null });
  }

  private fail(error: unknown): void {
    if (error instanceof ZernioApiError && error.status === 429) this.quietUntil = this.now() + (error.retryAfter ?? DEFAULT_WAIT_S) * 1000;
    this.set({ running: false, error: messageOf(error) });
  }

  /** Whether the run may still write into the document: it is current and holds what the run began from or last wrote. */
  private unchanged(path: string, run: MaintenanceRun): boolean {
    const doc = docOf(run.host, path);
    return run.mine === this.sequence && doc !== undefined && run.signatures.get(path)!.has(signatureOf(doc));
  }

  /** Writes the run's own change, which the user's changes are then told from. */
  private async write(path: string, record: SocialPost, run: MaintenanceRun): Promise<void> {
    const doc = docOf(run.host, path);
    await run.host.save(path, record);
    if (doc) run.signatures.get(path)!.add(signatureOf({ ...doc, record }));
  }

  /** One document brought in line with Zernio; skipped while it is busy or after the user touched it. */
  private async maintain(path: string, revision: number, run: MaintenanceRun): Promise<void> {
    if (this.lock.hasActive(path) || this.lock.revision(path) !== revision || !this.unchanged(path, run)) return;
    let release: () => void;
    try {
      release = this.lock.acquire(path, "maintenance");
    } catch {
      return; // held elsewhere (a folder operation, a repair): the next run takes it
    }
    try {
      let record = recordOf(run.host, path);
      if (!record) return;
      if (record.postId !== undefined) {
        const post = run.byId.get(record.postId);
        const merged = post ? mergeRemotePost(record, post, new Date(this.now()).toISOString()) : null;
        if (merged) {
          await this.write(path, merged, run);
          record = merged;
        }
        if (NOT_YET_OUT.includes(record.status)) await this.refreshMedia(path, record, run);
      } else if (recoveryEligible(record)) {
        await this.recover(path, record, run);
      }
    } finally {
      release();
    }
  }

  /**
   * Sends again the uploads of a linked post that would expire before it
   * goes out or no longer match their files, saving each as it is done,
   * then gives Zernio's post the new uploads. Media never uploaded for it
   * are the user's to send: a refresh that would leave them out stops.
   */
  private async refreshMedia(path: string, start: SocialPost, run: MaintenanceRun): Promise<void> {
    const source = await run.host.source(path);
    if (!source) return;
    const media = chooseMedia(source.resources, start);
    const uploadOf = (candidate: MediaCandidate) => start.media?.find((m) => m.resourceId === candidate.resource.id);
    const local = chosenMedia(media).filter((c) => c.origin === "local");
    const stale: MediaCandidate[] = [];
    for (const candidate of local) {
      const upload = uploadOf(candidate);
      if (upload && !uploadIsFresh(upload, (await this.media.fingerprintMedia(candidate.resource.url)).fingerprint, this.now())) stale.push(candidate);
    }
    if (stale.length === 0 && !start.mediaPendingSync) return;
    const missing = [...media.unavailable.map((r) => r.title), ...local.filter((c) => !uploadOf(c)).map((c) => c.resource.title)];
    if (missing.length > 0) throw incomplete(missing);
    // A post scheduled on Zernio's own pages has no time in its file: sending one without it would not keep the schedule.
    const mode = start.status === "scheduled" ? "schedule" : "draft";
    if (mode === "schedule" && !start.scheduledFor) throw new Error(NO_SCHEDULE_TIME);
    let record = start;
    const save = async (next: SocialPost): Promise<boolean> => {
      if (!this.unchanged(path, run)) return false;
      await this.write(path, next, run);
      record = next;
      return true;
    };
    for (const candidate of stale) {
      const entry = await uploadCandidate(this.media, candidate, this.newId(), this.now, () => undefined);
      if (!(await save({ ...record, media: withUpload(record.media, entry), mediaPendingSync: true }))) return;
    }
    if (!record.mediaPendingSync) return;
    const compiled = compilePost({ ...source, record, media, mode });
    if (compiled.missingUploads.length > 0) throw incomplete(compiled.missingUploads.map((m) => m.resource.title));
    if (!this.unchanged(path, run)) return;
    await this.zernio.updatePost(record.postId!, compiled.body);
    const { mediaPendingSync: _written, ...done } = record;
    await save({ ...done, lastSyncedAt: new Date(this.now()).toISOString() });
  }

  /** Links the one live post that is exactly what the saved request would have made; otherwise notes the look. */
  private async recover(path: string, record: SocialPost, run: MaintenanceRun): Promise<void> {
    const source = await run.host.source(path);
    if (!source) return;
    const media: MediaChoice = chooseMedia(source.resources, record);
    // An older key is only recognised with the very media it was sent with.
    if (hasOlderKey(record) && olderAttemptTime(record, media) === null) return;
    const compiled = compilePost({ ...source, record, media, mode: "publishNow" });
    if (compiled.missingUploads.length > 0) return; // without its uploads the request cannot be rebuilt exactly
    const matches: ZernioPost[] = [];
    for (const candidate of run.candidates) {
      if (run.mine !== this.sequence) return;
      const post = postOfReply(await this.zernio.getPost(candidate._id));
      if (post && postMatches(post, compiled.body, candidate._id)) matches.push(post);
    }
    // Nothing is written over a document that changed while Zernio was asked.
    if (!this.unchanged(path, run) || recordOf(run.host, path) !== record) return;
    const now = new Date(this.now()).toISOString();
    if (matches.length !== 1) {
      await this.write(path, { ...record, recoveryCheckedAt: now }, run);
      return;
    }
    const [post] = matches as [ZernioPost];
    const { error: _error, createAttempt: _attempt, recoveryCheckedAt: _checked, scheduledFor: _at, timezone: _zone, ...kept } = record;
    const linked: SocialPost = { ...kept, postId: post._id };
    await this.write(path, mergeRemotePost(linked, post, now) ?? { ...linked, lastSyncedAt: now }, run);
  }
}

interface MaintenanceRun {
  mine: number;
  host: PostSyncHost;
  byId: ReadonlyMap<string, ZernioPost>;
  candidates: readonly ZernioPost[];
  /** Each document's input signatures the run may write over: when it began, and after each of its own writes. */
  signatures: ReadonlyMap<string, Set<string>>;
}

const sameView = (a: PostSyncRequest, b: PostSyncRequest) => a.profileId === b.profileId && a.range?.from === b.range?.from && a.range?.to === b.range?.to;
const docOf = (host: PostSyncHost, path: string) => host.documents().find((doc) => doc.path === path);
const recordOf = (host: PostSyncHost, path: string) => docOf(host, path)?.record;
const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);
const signatureOf = (doc: SyncedDocument) =>
  inputSignature({ path: doc.path, name: doc.input?.name ?? baseName(doc.path), body: doc.input?.body ?? "", resources: doc.input?.resources ?? [] }, doc.record);
const incomplete = (titles: string[]) => new Error(`Media refresh is incomplete: ${titles.join(", ")}`);
