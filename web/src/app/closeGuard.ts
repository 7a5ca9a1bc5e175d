// The close guard: a close request first makes every change durable; when
// something cannot be written the window stays open and the close-failure
// dialog lists what is at risk. Closing for an update goes the same way.
import type { NativeWindow } from "../platform/shell";
import { mergeCloseFailures, messageOf, type CloseFailure, type CloseFailureRecord } from "./closeFailures";
import type { QueuedTextWrites } from "../stores/documentStore";

export const CLOSE_FAILED_TOAST = "Couldn't save your latest changes, so Velmar stayed open.";

export interface DocumentFailureSource {
  flushAll(): Promise<void>;
  retryFailures(): Promise<void>;
  getFailures(): CloseFailure[];
}

export interface CloseGuardDeps {
  window: Pick<NativeWindow, "close" | "onCloseRequested">;
  queue: Pick<QueuedTextWrites, "flushAll" | "retryFailures" | "getFailures">;
  documents: DocumentFailureSource;
  isRepair(): boolean;
  /** Whether app-state saving is paused for this session (nothing is due then). */
  appStateSavingPaused(): boolean;
  appStatePath(): string | null;
  saveAppState(): Promise<void>;
  flushChatDrafts(): Promise<void>;
  flushIconCache(): Promise<void>;
  persistTracker(): Promise<void>;
  showErrorToast(message: string): void;
  openFailureDialog(record: CloseFailureRecord): void;
}

export class CloseGuard {
  #running = false;
  closingItself = false;
  discardConfirmed = false;

  constructor(private readonly deps: CloseGuardDeps) {}

  install(): Promise<() => void> {
    return this.deps.window.onCloseRequested(async (event) => {
      if (this.deps.isRepair() || this.discardConfirmed || this.closingItself) return;
      event.preventDefault();
      await this.runGuarded();
    }) as Promise<() => void>;
  }

  async runGuarded(): Promise<void> {
    if (this.#running) return;
    this.#running = true;
    try {
      const extra = await this.#makeDurable();
      const failures = this.deps.queue.getFailures().map(({ path, error, content }) => ({ path, error, content }));
      const documents = this.deps.documents.getFailures();
      if (extra.length > 0 || failures.length > 0 || documents.length > 0) {
        this.deps.openFailureDialog({ failures: mergeCloseFailures(failures, documents, extra), confirmDiscard: false });
        this.deps.showErrorToast(CLOSE_FAILED_TOAST);
        return;
      }
      await this.closeWindow();
    } finally {
      this.#running = false;
    }
  }

  /** Runs every flush; returns the failures that are not on the queue's or store's lists. */
  async #makeDurable(): Promise<CloseFailure[]> {
    const extra: CloseFailure[] = [];
    const attempt = async (work: () => Promise<void>, onFailure: (error: unknown) => void) => {
      try {
        await work();
      } catch (error) {
        console.error("Failed to save before closing:", error);
        onFailure(error);
      }
    };
    await attempt(() => this.deps.flushChatDrafts(), (error) => extra.push({ path: "AI chat drafts", error, content: null }));
    await attempt(() => this.deps.documents.flushAll(), () => undefined);
    if (!this.deps.appStateSavingPaused()) {
      await attempt(
        () => this.deps.saveAppState(),
        (error) => extra.push({ path: this.deps.appStatePath() ?? "App state", error: new Error(messageOf(error)), content: null }),
      );
    }
    try {
      await this.deps.flushIconCache();
    } catch (error) {
      console.error("Icon cache could not be flushed while closing:", error);
    }
    await attempt(() => this.deps.persistTracker(), () => extra.push({ path: "Tracker.md", error: new Error("Couldn't save Tracker."), content: null }));
    await attempt(() => this.deps.queue.flushAll(), () => undefined);
    return extra;
  }

  async closeWindow(): Promise<void> {
    this.closingItself = true;
    try {
      await this.deps.window.close();
    } catch (error) {
      this.closingItself = false;
      this.discardConfirmed = false;
      console.error("Failed to close window:", error);
    }
  }

  /** The dialog's Retry: the status to show, or null when the window is closing. */
  async retry(): Promise<{ failures: CloseFailure[] } | null> {
    let failed = false;
    try {
      await this.deps.documents.retryFailures();
    } catch {
      failed = true;
    }
    try {
      await this.deps.queue.retryFailures();
    } catch {
      failed = true;
    }
    if (!failed) {
      await this.closeWindow();
      return null;
    }
    const queued = this.deps.queue.getFailures().map(({ path, error, content }) => ({ path, error, content }));
    return { failures: mergeCloseFailures(queued, this.deps.documents.getFailures()) };
  }

  /** The dialog's second "Quit Without Saving": closes without the guard. */
  async discardAndClose(): Promise<void> {
    this.discardConfirmed = true;
    await this.closeWindow();
  }
}
