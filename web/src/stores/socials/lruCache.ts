// A small cache of recent answers: at most `capacity` entries, each kept for
// `ttlMs`, and (when given) at most `maxCost` in all. Reading an entry makes
// it the newest; expired entries go on every access; the oldest go first.

interface Entry<V> {
  value: V;
  storedAt: number;
  cost: number;
}

export interface LruOptions<V> {
  capacity: number;
  ttlMs: number;
  maxCost?: number;
  cost?(value: V): number;
  now(): number;
}

export class LruCache<V> {
  private readonly entries = new Map<string, Entry<V>>();
  private total = 0;

  constructor(private readonly options: LruOptions<V>) {}

  private prune(): void {
    const oldest = this.options.now() - this.options.ttlMs;
    for (const [key, entry] of this.entries) if (entry.storedAt <= oldest) this.remove(key);
  }

  private remove(key: string): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.total -= entry.cost;
    this.entries.delete(key);
  }

  get(key: string): { value: V; storedAt: number } | undefined {
    this.prune();
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return { value: entry.value, storedAt: entry.storedAt };
  }

  set(key: string, value: V): void {
    this.prune();
    this.remove(key);
    const cost = this.options.cost?.(value) ?? 0;
    const max = this.options.maxCost;
    if (max !== undefined && cost > max) return;
    this.entries.set(key, { value, storedAt: this.options.now(), cost });
    this.total += cost;
    for (const oldest of this.entries.keys()) {
      if (this.entries.size <= this.options.capacity && (max === undefined || this.total <= max)) break;
      this.remove(oldest);
    }
  }

  clear(): void {
    this.entries.clear();
    this.total = 0;
  }

  get size(): number {
    return this.entries.size;
  }
}
