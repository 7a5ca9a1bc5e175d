// The native watches over the watched set. Paths beyond the watcher's
// limits, and paths whose watch could not start, are not given up: their
// loaded documents are checked on a timer instead, and the user is told once.
import { MAX_WATCHES, WATCH_LIMIT_LOG, watchGroups } from "./watchedSet";
import type { Timers } from "./externalChanges";

export const RESCAN_MS = 2_000;
export const WATCH_LIMIT_NOTICE = "Velmar cannot watch every open file for outside changes; the others are checked every few seconds instead.";

export interface WatchingDeps {
  watch(paths: string[], onEvents: (events: readonly unknown[]) => void): Promise<() => void>;
  /** A watch refused because a path does not exist: nothing there to lose, so no notice. */
  isMissing(error: unknown): boolean;
  /** One batch of changes the watcher saw together. */
  onEvents(events: readonly unknown[]): void;
  /** Compares the loaded documents at or under these paths with the disk; cheap when nothing changed. */
  rescan(paths: readonly string[]): void;
  showNotice(text: string): void;
  timers?: Timers & { setInterval(run: () => void, ms: number): unknown; clearInterval(handle: unknown): void };
  log?(message: string, error?: unknown): void;
}

export class Watching {
  #key = "";
  #generation = 0;
  #stops: (() => void)[] = [];
  #rescanned: string[] = [];
  #interval: unknown = null;
  #noticeShown = false;

  constructor(private readonly deps: WatchingDeps) {}

  get rescannedPaths(): readonly string[] {
    return this.#rescanned;
  }

  /** Watches exactly `paths` from now on; an unchanged set keeps its watches. */
  async update(paths: readonly string[]): Promise<void> {
    const key = paths.join("\n");
    if (key === this.#key) return;
    this.#key = key;
    const generation = ++this.#generation;
    this.#closeAll();
    const { groups, skipped } = watchGroups(paths);
    if (skipped.length > 0) this.#log(WATCH_LIMIT_LOG);
    const unwatched = [...skipped];
    let lost = skipped.length > 0;
    let budget = MAX_WATCHES - groups.length;
    for (const group of groups) {
      let outcome = await this.#start(group, generation);
      if (generation !== this.#generation) return;
      if (outcome === "watching") continue;
      if (group.length > 1) {
        // One missing or unreadable folder must not cost the others their watch.
        for (const path of group) {
          outcome = budget > 0 ? await this.#start([path], generation) : "failed";
          if (generation !== this.#generation) return;
          if (outcome === "watching") budget -= 1;
          else unwatched.push(path);
          lost ||= outcome === "failed";
        }
      } else {
        unwatched.push(group[0]!);
        lost ||= outcome === "failed";
      }
    }
    this.#rescanOnTimer(unwatched, lost);
    // A change made while the old watches were closed and the new ones not yet scanning is seen now.
    this.deps.rescan(paths);
  }

  async #start(paths: string[], generation: number): Promise<"watching" | "missing" | "failed"> {
    try {
      const stop = await this.deps.watch(paths, (events) => {
        if (generation === this.#generation) this.deps.onEvents(events);
      });
      if (generation === this.#generation) this.#stops.push(stop);
      else stop();
      return "watching";
    } catch (error) {
      if (this.deps.isMissing(error)) return "missing";
      this.#log("Watch error:", error);
      return "failed";
    }
  }

  #rescanOnTimer(paths: string[], tell: boolean): void {
    this.#rescanned = paths;
    if (paths.length === 0) return;
    if (tell && !this.#noticeShown) {
      this.#noticeShown = true;
      this.deps.showNotice(WATCH_LIMIT_NOTICE);
    }
    const timers = this.deps.timers ?? { setInterval: (run: () => void, ms: number) => setInterval(run, ms), clearInterval: (h: unknown) => clearInterval(h as number) };
    this.#interval = timers.setInterval(() => this.deps.rescan(this.#rescanned), RESCAN_MS);
  }

  #closeAll(): void {
    for (const stop of this.#stops.splice(0)) stop();
    if (this.#interval !== null) {
      const timers = this.deps.timers ?? { clearInterval: (h: unknown) => clearInterval(h as number) };
      timers.clearInterval(this.#interval);
      this.#interval = null;
    }
    this.#rescanned = [];
  }

  stop(): void {
    this.#generation += 1;
    this.#key = "";
    this.#closeAll();
  }

  #log(message: string, error?: unknown): void {
    (this.deps.log ?? console.error)(message, error);
  }
}
