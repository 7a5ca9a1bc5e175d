// What the frame does with each outside change the watcher reports: reload
// clean documents, preserve edited ones before anything else, follow renames,
// forget removed files, and refresh the tree for new ones.
import { isSameOrUnder, underAnyOf } from "../../platform/paths";
import { changeDecision, isDocumentPath } from "./changeDecision";
import { REMOVED_WITH_CHANGES } from "./conflictTexts";
import type { OwnMoves } from "./ownMoves";
import { planWatchEvent, type AfterMovesDoubts } from "./watchEvents";
import { HeldBatches, type WatchHold } from "./watchHold";

export const CREATE_REFRESH_MS = 80;
const MARKER = /\/\.velmar-(group|project)\.json$/;

export interface LoadedDocument {
  id: string;
  path: string;
  localVersion: number;
  persistedVersion: number;
  diskRevision: string;
}

export interface ExternalStorePort {
  findIdByPath(path: string): string | undefined;
  get(id: string): LoadedDocument | undefined;
  list(): LoadedDocument[];
  /** Reads the file into the document unless the user changed it meanwhile. */
  reloadExternal(id: string): Promise<void>;
}

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ExternalChangeDeps {
  inRepair(): boolean;
  isRecentWrite(path: string): boolean;
  store: ExternalStorePort;
  /** The file's revision on disk now. */
  readRevision(path: string): Promise<string>;
  /** The paths of the list known to be gone (one command for the whole list). */
  findGonePaths(paths: readonly string[]): Promise<string[]>;
  conflicts: { has(path: string): boolean; detect(path: string): Promise<void> };
  ownMoves: OwnMoves;
  /** The views show the store's copy again. */
  refreshViews(id: string): void;
  /** Every reference at or under each `from` follows to its `to`, in order: once for a whole batch. */
  remapEverywhere(moves: readonly (readonly [from: string, to: string])[]): void;
  /** Every reference at or under each of `paths` is dropped, cached documents included: once for a whole batch. */
  forgetEverywhere(paths: readonly string[]): void;
  /** Reads the tree again after new files appeared at `paths` (none when only a stale read is mended). */
  refreshTree(paths: readonly string[]): Promise<void>;
  adoptMarker(path: string): void;
  showErrorToast(message: string): void;
  routeReloadError(error: unknown, path: string): void;
  timers?: Timers;
  log?(message: string, error: unknown): void;
}

const unsaved = (doc: LoadedDocument) => doc.localVersion > doc.persistedVersion;

export class ExternalChanges {
  readonly #timers: Timers;
  #created = new Set<string>();
  #createTimer: unknown = null;
  #refreshing: Promise<void> | null = null;
  #readAgain = false;
  readonly #held = new HeldBatches(
    (events) => this.#handleBatch(events),
    (doubts) => void this.#settleOnDisk(doubts),
  );

  constructor(private readonly deps: ExternalChangeDeps) {
    this.#timers = deps.timers ?? { setTimeout: (run, ms) => setTimeout(run, ms), clearTimeout: (handle) => clearTimeout(handle as number) };
  }

  /**
   * One batch of events the native watcher saw together. Its removals are
   * forgotten together, so a burst from another program (a checkout, a folder
   * deleted) changes the settings once, not once per path.
   */
  handleWatchEvents(events: readonly unknown[]): void {
    if (this.deps.inRepair() || this.#held.keep(events)) return;
    this.#handleBatch(events);
  }

  /** Keeps the watch batches back until the hold is released or dropped. */
  hold(): WatchHold {
    return this.#held.hold();
  }

  #handleBatch(events: readonly unknown[]): void {
    if (this.deps.inRepair()) return;
    const plans = events.map(planWatchEvent);
    this.handleRemoved(plans.flatMap((plan) => plan.removed));
    this.handleRenamed(plans.flatMap((plan) => plan.renamed));
    for (const plan of plans) for (const path of plan.changed) void this.handleChanged(path);
    for (const plan of plans) for (const path of plan.created) this.handleCreated(path);
  }

  /** A document's file changed outside; also called when a save met a newer file. */
  async handleChanged(path: string, options: { ignoreRecentWrite?: boolean } = {}): Promise<void> {
    const { store } = this.deps;
    const id = store.findIdByPath(path);
    const doc = id === undefined ? undefined : store.get(id);
    const decision = changeDecision({
      repair: this.deps.inRepair(),
      isDocument: isDocumentPath(path),
      ownRecentWrite: this.deps.isRecentWrite(path),
      ignoreRecentWrite: options.ignoreRecentWrite === true,
      inConflict: this.deps.conflicts.has(path),
      loaded: doc !== undefined,
      unsaved: doc !== undefined && unsaved(doc),
    });
    if (decision === "conflict") return this.deps.conflicts.detect(path);
    if (decision === "reload") return this.#reloadIfChanged(path, id!);
  }

  /**
   * Reloads only when the disk holds another revision than the store's: a
   * report of the page's own save must not replace the text being typed, and
   * another program's write a moment after that save must not pass for it. The
   * check takes no barrier, so typing that starts meanwhile keeps its autosave pace.
   */
  async #reloadIfChanged(path: string, id: string): Promise<void> {
    const { store } = this.deps;
    try {
      const revision = await this.deps.readRevision(path);
      const doc = store.get(id);
      if (!doc || doc.diskRevision === revision) return;
      // Typing since the last save (or begun during the check): the user's text is preserved first.
      if (unsaved(doc)) return this.deps.conflicts.detect(path);
      await store.reloadExternal(id);
      this.deps.refreshViews(id);
    } catch (error) {
      (this.deps.log ?? console.error)("Failed to reload an externally changed file:", error);
      this.deps.routeReloadError(error, path);
    }
  }

  /** Paths found gone: a path holding unsaved edits stays (and the user is told once); the rest are forgotten together. */
  handleRemoved(paths: readonly string[]): void {
    if (this.deps.inRepair() || paths.length === 0) return;
    this.#forgetCreated(paths);
    const edited = this.deps.store.list().filter(unsaved);
    const holdsEdits = (path: string) => edited.some((doc) => isSameOrUnder(doc.path, path));
    const leaving = paths.filter((path) => !this.deps.ownMoves.isLeaving(path));
    const forgotten = leaving.filter((path) => !holdsEdits(path));
    if (forgotten.length < leaving.length) this.deps.showErrorToast(REMOVED_WITH_CHANGES);
    if (forgotten.length > 0) this.deps.forgetEverywhere(forgotten);
  }

  /**
   * What the page's own moves left in doubt, in one check of the disk: a path that may be gone is forgotten if it is,
   * and otherwise taken as changed (another identity may stand there now); a file made is where the disk has it.
   */
  async #settleOnDisk({ gone, made }: AfterMovesDoubts): Promise<void> {
    let known: Set<string>;
    try {
      known = new Set(await this.deps.findGonePaths([...gone, ...made.map(([moved]) => moved)]));
    } catch (error) {
      // Not known to be gone: everything stays, and what was made is taken to have moved with its folder.
      (this.deps.log ?? console.error)("Failed to check the files a move left behind:", error);
      for (const [moved] of made) this.handleCreated(moved);
      return;
    }
    this.handleRemoved(gone.filter((path) => known.has(path)));
    for (const path of gone) if (!known.has(path)) void this.handleChanged(path);
    for (const [moved, reported] of made) this.handleCreated(known.has(moved) ? reported : moved);
  }

  /** Moves made by another program; the frame's own moves are followed already. */
  handleRenamed(moves: readonly (readonly [from: string, to: string])[]): void {
    if (this.deps.inRepair()) return;
    const outside = moves.filter(([from, to]) => !this.deps.ownMoves.isOwn(from, to));
    if (outside.length > 0) this.deps.remapEverywhere(outside);
  }

  handleCreated(path: string): void {
    if (this.deps.inRepair()) return;
    if (MARKER.test(path)) this.deps.adoptMarker(path);
    this.#created.add(path);
    this.#scheduleRefresh();
  }

  /**
   * A path gone again is no new file; and a tree read under way may have
   * listed it before it went, so the tree is read once more after that one.
   */
  #forgetCreated(paths: readonly string[]): void {
    const gone = underAnyOf(paths);
    for (const created of this.#created) if (gone(created)) this.#created.delete(created);
    if (this.#refreshing === null) return;
    this.#readAgain = true;
    this.#scheduleRefresh();
  }

  #scheduleRefresh(): void {
    if (this.#createTimer !== null) this.#timers.clearTimeout(this.#createTimer);
    this.#createTimer = this.#timers.setTimeout(() => {
      this.#createTimer = null;
      void this.#refreshCreated();
    }, CREATE_REFRESH_MS);
  }

  /** Refreshes never overlap: paths collected meanwhile make one more refresh. */
  async #refreshCreated(): Promise<void> {
    while (this.#refreshing) await this.#refreshing;
    if (this.#created.size === 0 && !this.#readAgain) return;
    const paths = [...this.#created];
    this.#created = new Set();
    this.#readAgain = false;
    this.#refreshing = this.deps.refreshTree(paths).catch((error: unknown) => {
      (this.deps.log ?? console.error)("Failed to refresh the file tree after an external create:", error);
    });
    try {
      await this.#refreshing;
    } finally {
      this.#refreshing = null;
    }
  }

  stop(): void {
    if (this.#createTimer !== null) this.#timers.clearTimeout(this.#createTimer);
    this.#createTimer = null;
  }
}
