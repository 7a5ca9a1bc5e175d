// Zernio's analytics for the workspace: answers kept for an hour (12 ranges,
// bounded in size), loads of the same range and profile that overlap share
// one request, and a reset of the Socials state drops what is kept and what
// a running load brings back.
import type { ZernioAnalytics } from "../../model/socials/analytics";
import { LruCache } from "./lruCache";
import type { PostsRange, ZernioClient } from "./zernioClient";

export interface AnalyticsLoad {
  result: ZernioAnalytics;
  loadedAt: number;
}

const HOUR_MS = 3_600_000;
const MAX_SHARED = 8;

const keyOf = (range: PostsRange, profileId: string | null) => [profileId ?? "all", range.from, range.to].join("\0");

export class SocialsAnalyticsLoader {
  private readonly cache: LruCache<AnalyticsLoad>;
  private readonly shared = new Map<string, Promise<AnalyticsLoad>>();
  private generation = 0;

  constructor(
    private readonly zernio: Pick<ZernioClient, "listAnalytics">,
    private readonly now: () => number,
  ) {
    this.cache = new LruCache({ capacity: 12, ttlMs: HOUR_MS, maxCost: 16_777_216, cost: (load) => 2 * JSON.stringify(load.result).length, now });
  }

  /** The kept answer for the range and profile, while it is younger than an hour. */
  cached(range: PostsRange, profileId: string | null): AnalyticsLoad | null {
    return this.cache.get(keyOf(range, profileId))?.value ?? null;
  }

  /** Loads afresh (joining a load of the same key that still runs); null when the Socials state was reset meanwhile. */
  async load(range: PostsRange, profileId: string | null): Promise<AnalyticsLoad | null> {
    const key = keyOf(range, profileId);
    const generation = this.generation;
    let running = this.shared.get(key);
    if (!running) {
      const started = this.zernio.listAnalytics(range, profileId).then((result) => ({ result, loadedAt: this.now() }));
      running = started;
      if (this.shared.size < MAX_SHARED) {
        this.shared.set(key, started);
        const forget = () => {
          if (this.shared.get(key) === started) this.shared.delete(key);
        };
        started.then(forget, forget);
      }
    }
    const load = await running;
    if (generation !== this.generation) return null;
    this.cache.set(key, load);
    return load;
  }

  reset(): void {
    this.generation += 1;
    this.cache.clear();
    this.shared.clear();
  }
}
