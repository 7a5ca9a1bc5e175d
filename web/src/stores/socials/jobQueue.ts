// Background jobs keyed by what they work on: a few run at once, a key
// never runs twice at the same time, and the queue stays bounded so a
// library full of posts cannot pile up work without end.

interface Pending {
  job: () => Promise<void>;
  priority: number;
  order: number;
}

export class KeyedJobQueue {
  private readonly pending = new Map<string, Pending>();
  private readonly active = new Set<string>();
  private readonly waiters: (() => void)[] = [];
  private order = 0;

  constructor(
    private readonly concurrency = 2,
    private readonly capacity = 128,
  ) {}

  /** Queues the job under its key; false when the queue is full. A running key is accepted without queueing again. */
  add(key: string, job: () => Promise<void>, priority = 0): boolean {
    if (this.active.has(key)) return true;
    const held = this.pending.get(key);
    if (held) {
      if (priority > held.priority) this.pending.set(key, { job, priority, order: held.order });
      return true;
    }
    if (this.pending.size >= this.capacity) return false;
    this.pending.set(key, { job, priority, order: this.order++ });
    this.pump();
    return true;
  }

  /** Drops every job that has not started. */
  clear(): void {
    this.pending.clear();
    this.settleIfIdle();
  }

  get size(): number {
    return this.pending.size + this.active.size;
  }

  /** Settles once nothing is queued or running. */
  idle(): Promise<void> {
    if (this.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  private next(): [string, Pending] | undefined {
    let best: [string, Pending] | undefined;
    for (const entry of this.pending) {
      if (!best || entry[1].priority > best[1].priority || (entry[1].priority === best[1].priority && entry[1].order < best[1].order)) best = entry;
    }
    return best;
  }

  private pump(): void {
    while (this.active.size < this.concurrency) {
      const found = this.next();
      if (!found) break;
      const [key, { job }] = found;
      this.pending.delete(key);
      this.active.add(key);
      void Promise.resolve()
        .then(job)
        .catch(() => undefined) // a job reports its own failures
        .finally(() => {
          this.active.delete(key);
          this.pump();
          this.settleIfIdle();
        });
    }
  }

  private settleIfIdle(): void {
    if (this.size !== 0) return;
    for (const resolve of this.waiters.splice(0)) resolve();
  }
}

/** The keys in their order, starting after the one the last pass stopped at. */
export function roundRobin(keys: readonly string[], after: string | null): string[] {
  const sorted = [...keys].sort();
  if (after === null) return sorted;
  const start = sorted.findIndex((key) => key > after);
  return start <= 0 ? sorted : [...sorted.slice(start), ...sorted.slice(0, start)];
}
