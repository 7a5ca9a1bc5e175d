// Saving appstate.json from the frame: the guards that refuse a save, the
// empty-library guard, encoding against the last envelope, and the queued write.
import { createAppStateCache, encodeAppState, saveClassOf, type AppStateEnvelope } from "../model/appState";
import type { QueuedTextWrites } from "../stores/documentStore";

export const SAVE_FAILED_TOAST = "Couldn't save app state. Recent layout or planning changes may not persist.";
export const NOT_INITIALIZED = "The app-state destination is not initialized.";
export const NOT_LOADED = "App state has not finished loading.";
export const READ_ONLY = "The loaded app-state source is read-only and cannot be replaced safely.";

export interface PersistenceDeps {
  queue: Pick<QueuedTextWrites, "queuedWrite">;
  /** The record to write; `activeFile` and `rightPanelTab` come from the caller. */
  buildRecord(activeFile: string | null, rightPanelTab: string): Record<string, unknown>;
  /** The file tree, the Folders and the Projects are all empty in memory. */
  libraryIsEmpty(): boolean;
  /** Why saving waits for now (a saved place failed its grant check), or null. */
  savingWaits?(): string | null;
  showErrorToast(message: string): void;
  encode?: typeof encodeAppState;
}

export class AppStatePersistence {
  path: string | null = null;
  loaded = false;
  /** Once set, nothing replaces the file until the page reloads. */
  writeBlocked = false;
  envelope: AppStateEnvelope | null = null;
  libraryWasEmpty = false;
  /**
   * The text the last save wrote and the file's revision after it, so that
   * work right after a save need not read the file back; null while a save
   * runs and after one that wrote nothing.
   */
  lastWritten: { text: string; revision: string } | null = null;
  // Lives as long as the page: a save re-checks only the values that changed since the last one.
  readonly #cache = createAppStateCache();
  #pauseListeners = new Set<() => void>();

  constructor(private readonly deps: PersistenceDeps) {}

  pause(): void {
    if (this.writeBlocked) return;
    this.writeBlocked = true;
    for (const listener of this.#pauseListeners) listener();
  }

  onPause(listener: () => void): () => void {
    this.#pauseListeners.add(listener);
    return () => this.#pauseListeners.delete(listener);
  }

  /** Whether a save would be accepted by the guards. */
  get canSave(): boolean {
    return this.path !== null && this.loaded && !this.writeBlocked;
  }

  /**
   * Encodes the state once without writing it, if nothing was saved since
   * the load: the first save then prints again only what changed since,
   * instead of the whole tree while an Organize or an Export waits for it.
   * A refusal is left for that save to say.
   */
  warm(activeFile: string | null, rightPanelTab: string): void {
    if (!this.canSave || this.#cache.texts.size > 0) return;
    (this.deps.encode ?? encodeAppState)(this.deps.buildRecord(activeFile, rightPanelTab), this.envelope, this.#cache);
  }

  /** `whileWriting` is given the text once its write is asked for, while the core writes it. */
  async save(activeFile: string | null, rightPanelTab: string, force = false, whileWriting?: (text: string) => void): Promise<void> {
    if (this.path === null) throw new Error(NOT_INITIALIZED);
    if (!this.loaded) throw new Error(NOT_LOADED);
    if (this.writeBlocked) throw new Error(READ_ONLY);
    const waiting = this.deps.savingWaits?.() ?? null;
    if (waiting !== null) throw new Error(waiting);
    const path = this.path;
    this.lastWritten = null;
    try {
      const empty = this.deps.libraryIsEmpty();
      if (empty && !force && !this.libraryWasEmpty) {
        console.warn("Skipping appstate save: in-memory library is empty (refusing to wipe disk).");
        return;
      }
      const encoded = (this.deps.encode ?? encodeAppState)(this.deps.buildRecord(activeFile, rightPanelTab), this.envelope, this.#cache);
      if (encoded.kind !== "prepared") {
        this.pause();
        throw new Error(encoded.diagnostics[0]?.message ?? "App state could not be encoded.");
      }
      const writing = this.deps.queue.queuedWrite(path, encoded.text);
      whileWriting?.(encoded.text);
      const receipt = await writing;
      const revision = (receipt as { revision?: unknown } | undefined)?.revision;
      if (typeof revision === "string") this.lastWritten = { text: encoded.text, revision };
      this.envelope = encoded.envelope;
      this.libraryWasEmpty = empty;
    } catch (error) {
      console.error("saveAppState failed:", error);
      this.deps.showErrorToast(SAVE_FAILED_TOAST);
      throw error;
    }
  }
}

export const SAVE_DELAY_DATA_MS = 500;
export const SAVE_DELAY_VIEW_MS = 900;

/** How long after a change of `key` the automatic save runs; 0 is at once. */
export function saveDelayFor(key: string): number {
  const saveClass = saveClassOf(key);
  return saveClass === "immediate" ? 0 : saveClass === "view" ? SAVE_DELAY_VIEW_MS : SAVE_DELAY_DATA_MS;
}

/**
 * One pending automatic save; a new change replaces the pending timer. While
 * held (a transfer runs), a save that falls due waits for the release.
 */
export class SaveScheduler {
  #timer: ReturnType<typeof setTimeout> | null = null;
  #held = false;
  #due = false;

  constructor(private readonly run: () => void) {}

  schedule(delayMs: number): void {
    this.cancel();
    if (delayMs <= 0) {
      this.#fire();
      return;
    }
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.#fire();
    }, delayMs);
  }

  cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  get pending(): boolean {
    return this.#timer !== null;
  }

  hold(): void {
    this.#held = true;
  }

  /** True while a transfer holds saves back. */
  get held(): boolean {
    return this.#held;
  }

  /** Ends the hold and writes a save that fell due meanwhile, unless the page is about to reload. */
  release(reloading = false): void {
    this.#held = false;
    const due = this.#due;
    this.#due = false;
    if (due && !reloading) this.run();
  }

  #fire(): void {
    if (this.#held) this.#due = true;
    else this.run();
  }
}

/**
 * Stores that keep part of what is saved and are plugged in as they are built;
 * until one is, its part of a save is the frame's own value and its flush is skipped.
 */
export interface PersistedStores {
  /** `fileAlarms` comes from here; any change of it saves after the short delay. */
  alarms?: { fileAlarms(): unknown; subscribe(listener: () => void): () => void };
  /** `showTracker` comes from here; it is persisted before anything must be durable. */
  tracker?: { showTracker(): boolean; persist(): Promise<void> };
  chatDrafts?: { saveAll(): Promise<void> };
}
