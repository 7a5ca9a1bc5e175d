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

/** A flush whose failure is on neither the queue's nor the store's list: the dialog names it, and Retry runs it again. */
interface NamedStep {
  run(): Promise<void>;
  failure(error: unknown): CloseFailure;
}

export class CloseGuard {
  #running = false;
  closingItself = false;
  discardConfirmed = false;
  /** The named steps of the last attempt that failed, with what the dialog shows for each. */
  #failed: { step: NamedStep; failure: CloseFailure }[] = [];

  readonly #chatDrafts: NamedStep = {
    run: () => this.deps.flushChatDrafts(),
    failure: (error) => ({ path: "AI chat drafts", error, content: null }),
  };
  readonly #appState: NamedStep = {
    run: () => this.deps.saveAppState(),
    failure: (error) => ({ path: this.deps.appStatePath() ?? "App state", error: new Error(messageOf(error)), content: null }),
  };
  readonly #tracker: NamedStep = {
    run: () => this.deps.persistTracker(),
    failure: () => ({ path: "Tracker.md", error: new Error("Couldn't save Tracker."), content: null }),
  };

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
      const failures = this.#queueFailures();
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

  #queueFailures(): CloseFailure[] {
    return this.deps.queue.getFailures().map(({ path, error, content }) => ({ path, error, content }));
  }

  async #runStep(step: NamedStep): Promise<void> {
    try {
      await step.run();
    } catch (error) {
      console.error("Failed to save before closing:", error);
      this.#failed.push({ step, failure: step.failure(error) });
    }
  }

  /** Runs every flush; returns the failures that are not on the queue's or store's lists. */
  async #makeDurable(): Promise<CloseFailure[]> {
    this.#failed = [];
    const listed = async (work: () => Promise<void>) => {
      try {
        await work();
      } catch (error) {
        console.error("Failed to save before closing:", error);
      }
    };
    await this.#runStep(this.#chatDrafts);
    await listed(() => this.deps.documents.flushAll());
    if (!this.deps.appStateSavingPaused()) await this.#runStep(this.#appState);
    try {
      await this.deps.flushIconCache();
    } catch (error) {
      console.error("Icon cache could not be flushed while closing:", error);
    }
    await this.#runStep(this.#tracker);
    await listed(() => this.deps.queue.flushAll());
    return this.#failed.map(({ failure }) => failure);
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

  /**
   * The dialog's Retry: the store's failures, the named steps that failed
   * (before the queue, whose recorded text a new save supersedes), then the
   * queue's failures. The status to show, or null when the window is closing.
   */
  async retry(): Promise<{ failures: CloseFailure[] } | null> {
    let failed = false;
    try {
      await this.deps.documents.retryFailures();
    } catch {
      failed = true;
    }
    for (const { step } of this.#failed.splice(0)) await this.#runStep(step);
    try {
      await this.deps.queue.retryFailures();
    } catch {
      failed = true;
    }
    const extra = this.#failed.map(({ failure }) => failure);
    if (!failed && extra.length === 0) {
      await this.closeWindow();
      return null;
    }
    return { failures: mergeCloseFailures(this.#queueFailures(), this.deps.documents.getFailures(), extra) };
  }

  /** The dialog's second "Quit Without Saving": closes without the guard. */
  async discardAndClose(): Promise<void> {
    this.discardConfirmed = true;
    await this.closeWindow();
  }
}
