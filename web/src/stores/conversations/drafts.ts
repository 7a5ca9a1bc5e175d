// The composer's unsent text, saved in batches: a save runs at the earlier
// of a quiet pause after the latest keystroke and a longest wait after the
// first unsaved one, so steady typing still reaches the disk.

export const DRAFT_QUIET_MS = 350;
export const DRAFT_MAX_WAIT_MS = 1_500;

interface Batch {
  text: string;
  firstAt: number;
  timer: ReturnType<typeof setTimeout> | null;
  release: () => void;
  promise: Promise<void>;
  resolve: () => void;
  reject: (error: unknown) => void;
}

export class DraftQueue {
  readonly #waiting = new Map<string, Batch>();
  readonly #running = new Map<string, Promise<void>>();

  /**
   * `save` writes one draft; `hold` keeps what the save needs loaded until
   * the batch settles.
   */
  constructor(
    private readonly save: (key: string, text: string) => Promise<void>,
    private readonly hold: (key: string) => () => void,
  ) {}

  /** Every caller of one batch gets that batch's result. */
  queue(key: string, text: string): Promise<void> {
    let batch = this.#waiting.get(key);
    if (!batch) {
      batch = this.#newBatch(key, text, Date.now());
      this.#waiting.set(key, batch);
    }
    batch.text = text;
    this.#schedule(key, batch);
    return batch.promise;
  }

  /** Waits for running saves, then saves every waiting draft now. */
  async flush(key?: string): Promise<void> {
    const keys = (all: Iterable<string>) => (key === undefined ? [...all] : [...all].filter((k) => k === key));
    await Promise.all(keys(this.#running.keys()).map((k) => this.#running.get(k)!.catch(() => undefined)));
    await Promise.all(keys(this.#waiting.keys()).map((k) => this.#fire(k)));
  }

  pending(key: string): boolean {
    return this.#waiting.has(key) || this.#running.has(key);
  }

  #newBatch(key: string, text: string, firstAt: number): Batch {
    let resolve!: () => void;
    let reject!: (error: unknown) => void;
    const promise = new Promise<void>((res, rej) => {
      resolve = res;
      reject = rej;
    });
    // A batch nobody awaits must not report an unhandled rejection.
    promise.catch(() => undefined);
    return { text, firstAt, timer: null, release: this.hold(key), promise, resolve, reject };
  }

  #schedule(key: string, batch: Batch): void {
    if (batch.timer !== null) clearTimeout(batch.timer);
    const delay = Math.max(0, Math.min(DRAFT_QUIET_MS, batch.firstAt + DRAFT_MAX_WAIT_MS - Date.now()));
    batch.timer = setTimeout(() => void this.#fire(key).catch(() => undefined), delay);
  }

  async #fire(key: string): Promise<void> {
    const running = this.#running.get(key);
    if (running) await running.catch(() => undefined);
    const batch = this.#waiting.get(key);
    if (!batch) return;
    this.#waiting.delete(key);
    if (batch.timer !== null) clearTimeout(batch.timer);
    batch.timer = null;
    const saving = this.save(key, batch.text);
    this.#running.set(key, saving);
    try {
      await saving;
      batch.release();
      batch.resolve();
    } catch (error) {
      // Kept for the next flush unless newer text is already waiting.
      if (!this.#waiting.has(key)) this.#waiting.set(key, { ...this.#newBatch(key, batch.text, batch.firstAt) });
      batch.release();
      batch.reject(error);
      throw error;
    } finally {
      if (this.#running.get(key) === saving) this.#running.delete(key);
    }
  }
}
