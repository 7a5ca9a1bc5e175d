// Writes of files that are not documents (`appstate.json`, the Tracker): one
// after another per path, failures kept with their text for the close guard.
import type { NativeClient } from "../../platform/native";
import { asError, QueuedWriteAggregateError, type QueuedWriteFailure } from "./errors";

export type QueuedWriteOperation = (path: string, content: string) => Promise<unknown>;

export class QueuedTextWrites {
  readonly #write: QueuedWriteOperation;
  readonly #tails = new Map<string, Promise<void>>();
  readonly #failures = new Map<string, QueuedWriteFailure>();
  /** The operation each recorded failure used, so a retry writes the same way. */
  readonly #failedOperations = new Map<string, QueuedWriteOperation>();
  /** The newest attempt per path that has settled, success or failure. */
  readonly #settledAttempt = new Map<string, number>();
  #attempt = 0;

  constructor(write: QueuedWriteOperation) {
    this.#write = write;
  }

  /** Settles with what the write answered (the core's receipt). */
  queuedWrite(path: string, content: string): Promise<unknown> {
    return this.queuedWriteWith(path, content, this.#write);
  }

  queuedWriteWith(path: string, content: string, operation: QueuedWriteOperation): Promise<unknown> {
    this.#attempt += 1;
    const attempt = this.#attempt;
    const run = async () => {
      try {
        const answer = await operation(path, content);
        const failure = this.#failures.get(path);
        if (failure && failure.attempt <= attempt) {
          this.#failures.delete(path);
          this.#failedOperations.delete(path);
        }
        return answer;
      } catch (error) {
        if ((this.#settledAttempt.get(path) ?? 0) < attempt) {
          this.#failures.set(path, { path, error: asError(error), attempt, content });
          this.#failedOperations.set(path, operation);
        }
        throw error;
      } finally {
        this.#settledAttempt.set(path, Math.max(this.#settledAttempt.get(path) ?? 0, attempt));
      }
    };
    const result = (this.#tails.get(path) ?? Promise.resolve()).then(run);
    const tail = result.then(
      () => undefined,
      () => undefined,
    );
    this.#tails.set(path, tail);
    void tail.then(() => {
      if (this.#tails.get(path) === tail) this.#tails.delete(path);
    });
    return result;
  }

  async settlePath(path: string): Promise<void> {
    for (let tail = this.#tails.get(path); tail; tail = this.#tails.get(path)) await tail;
  }

  async flushPath(path: string): Promise<void> {
    await this.settlePath(path);
    const failure = this.#failures.get(path);
    if (failure) throw new QueuedWriteAggregateError([failure]);
  }

  async flushAll(): Promise<void> {
    await this.flushAllBut(null);
  }

  /** As flushAll, with the failure of `except` left for a later write of that path to clear or say. */
  async flushAllBut(except: string | null): Promise<void> {
    await this.#settleAll();
    const failures = this.getFailures().filter((failure) => failure.path !== except);
    if (failures.length > 0) throw new QueuedWriteAggregateError(failures);
  }

  async retryFailures(): Promise<void> {
    for (const failure of this.getFailures()) {
      const operation = this.#failedOperations.get(failure.path) ?? this.#write;
      void this.queuedWriteWith(failure.path, failure.content, operation).catch(() => undefined);
    }
    await this.flushAll();
  }

  getFailures(): QueuedWriteFailure[] {
    return [...this.#failures.values()].sort((a, b) => a.attempt - b.attempt);
  }

  getPendingPathCount(): number {
    return this.#tails.size;
  }

  async #settleAll(): Promise<void> {
    while (this.#tails.size > 0) await Promise.all(this.#tails.values());
  }
}

/** The write queue over the native client: each write carries the cached revision. */
export function nativeQueuedTextWrites(client: NativeClient): QueuedTextWrites {
  return new QueuedTextWrites((path, content) => client.writeTextFile(path, content));
}
