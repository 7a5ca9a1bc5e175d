// A cache bounded by entry count and by size; the oldest entry goes first.
export class BoundedCache<V> {
  readonly #entries = new Map<string, { value: V; size: number }>();
  #size = 0;

  constructor(
    readonly maxEntries: number,
    readonly maxSize: number,
    readonly sizeOf: (value: V) => number,
  ) {}

  get(key: string): V | undefined {
    return this.#entries.get(key)?.value;
  }

  /** A value larger than the whole cache is not kept. */
  set(key: string, value: V): void {
    this.delete(key);
    const size = this.sizeOf(value);
    if (size > this.maxSize) return;
    this.#entries.set(key, { value, size });
    this.#size += size;
    for (const [oldest, entry] of this.#entries) {
      if (this.#entries.size <= this.maxEntries && this.#size <= this.maxSize) break;
      this.#entries.delete(oldest);
      this.#size -= entry.size;
    }
  }

  delete(key: string): void {
    const entry = this.#entries.get(key);
    if (!entry) return;
    this.#entries.delete(key);
    this.#size -= entry.size;
  }

  get size(): number {
    return this.#entries.size;
  }
}

/** Runs at most `limit` tasks at once; the rest wait in order. */
export class TaskLimit {
  #running = 0;
  readonly #waiting: (() => void)[] = [];

  constructor(readonly limit: number) {}

  async run<T>(task: () => Promise<T>): Promise<T> {
    if (this.#running >= this.limit) await new Promise<void>((resolve) => this.#waiting.push(resolve));
    else this.#running += 1;
    try {
      return await task();
    } finally {
      const next = this.#waiting.shift();
      if (next) next();
      else this.#running -= 1;
    }
  }
}

/** One task at a time, in request order; a failure does not stop the ones after it. */
export class TaskQueue {
  #tail: Promise<unknown> = Promise.resolve();

  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.#tail.then(task);
    this.#tail = result.catch(() => undefined);
    return result;
  }
}

/** Concurrent callers of the same key share one run. */
export class SharedRuns<V> {
  readonly #runs = new Map<string, Promise<V>>();

  run(key: string, task: () => Promise<V>): Promise<V> {
    const running = this.#runs.get(key);
    if (running) return running;
    const started = task().finally(() => this.#runs.delete(key));
    this.#runs.set(key, started);
    return started;
  }
}
