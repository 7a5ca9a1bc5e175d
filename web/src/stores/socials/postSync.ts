// The background sync of posts: Zernio's posts are listed, and each document
// linked to one of them takes Zernio's status, links, error and publication
// time. A document is maintained under its Socials lock and only from the
// record it holds at that moment; one the user acted on since the run began
// is left for the next run. A run asked for while one runs waits for it; a
// reset of the Socials state drops what a running one brings back; after
// Zernio says "too many requests" nothing is asked until its wait is over.
import type { SocialPost } from "../../model/documents/types";
import type { ZernioPost } from "../../model/socials/postRecords";
import { mergeRemotePost } from "../../model/socials/remotePosts";
import { ZernioApiError } from "../../model/socials/zernioApiError";
import type { SocialsFileLock } from "./fileLock";
import type { PostsRange, ZernioClient } from "./zernioClient";

export interface SyncedDocument {
  path: string;
  record: SocialPost;
}

/** What a run reads and writes: the loaded documents with a post, as they are when asked. */
export interface PostSyncHost {
  documents(): readonly SyncedDocument[];
  save(path: string, record: SocialPost): Promise<void>;
}

export interface PostSyncRequest {
  profileId: string | null;
  range: PostsRange | null;
}

export interface PostSyncState {
  /** Zernio's posts of the last run. */
  remote: readonly ZernioPost[];
  running: boolean;
  error: string | null;
}

const INITIAL: PostSyncState = { remote: [], running: false, error: null };
const DEFAULT_WAIT_S = 60;

const messageOf = (error: unknown) => (error instanceof Error && error.message.trim() !== "" ? error.message : "Zernio request failed");

export class SocialsPostSync {
  private current: PostSyncState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  private queued: PostSyncRequest | null = null;
  private running: Promise<void> | null = null;
  private quietUntil = 0;

  constructor(
    private readonly zernio: Pick<ZernioClient, "listPosts">,
    private readonly lock: SocialsFileLock,
    private readonly now: () => number,
  ) {}

  /** Forgets everything when the Socials state is reset (the key stored or removed): a running run's answers are dropped. */
  reset(): void {
    this.sequence += 1;
    this.queued = null;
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
      this.queued = request;
      return this.running;
    }
    const loop = async () => {
      let next: PostSyncRequest | null = request;
      while (next) {
        this.queued = null;
        await this.runOnce(next, host);
        next = this.queued;
      }
    };
    this.running = loop().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async runOnce(request: PostSyncRequest, host: PostSyncHost): Promise<void> {
    if (this.now() < this.quietUntil) return;
    const mine = ++this.sequence;
    const revisions = new Map(host.documents().map((doc) => [doc.path, this.lock.revision(doc.path)]));
    this.set({ running: true });
    let posts: ZernioPost[];
    try {
      posts = await this.zernio.listPosts(request.range, request.profileId);
    } catch (error) {
      if (mine === this.sequence) this.fail(error);
      return;
    }
    if (mine !== this.sequence) return;
    const byId = new Map(posts.map((post) => [post._id, post]));
    const failures: string[] = [];
    for (const [path, revision] of revisions) {
      if (mine !== this.sequence) return;
      try {
        await this.maintain(path, revision, byId, host);
      } catch (error) {
        console.error("Failed to maintain Socials post:", error);
        failures.push(messageOf(error));
      }
    }
    if (mine === this.sequence) this.set({ remote: posts, running: false, error: failures[0] ?? null });
  }

  private fail(error: unknown): void {
    if (error instanceof ZernioApiError && error.status === 429) this.quietUntil = this.now() + (error.retryAfter ?? DEFAULT_WAIT_S) * 1000;
    this.set({ running: false, error: messageOf(error) });
  }

  /** One linked document brought in line with its post; skipped while it is busy or after the user touched it. */
  private async maintain(path: string, revision: number, posts: ReadonlyMap<string, ZernioPost>, host: PostSyncHost): Promise<void> {
    if (this.lock.hasActive(path) || this.lock.revision(path) !== revision) return;
    let release: () => void;
    try {
      release = this.lock.acquire(path, "maintenance");
    } catch {
      return; // held elsewhere (a folder operation, a repair): the next run takes it
    }
    try {
      const record = host.documents().find((doc) => doc.path === path)?.record;
      const post = record?.postId ? posts.get(record.postId) : undefined;
      if (!record || !post) return;
      const merged = mergeRemotePost(record, post, new Date(this.now()).toISOString());
      if (merged) await host.save(path, merged);
    } finally {
      release();
    }
  }
}
