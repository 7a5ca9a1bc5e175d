// One observable state for a store whose operations supersede each other:
// only the newest operation's outcome lands, and queries are numbered apart,
// so one never ends an operation's wait and an operation begun after one
// makes its answer stale.

export interface OperationFields<B> {
  busy: B | null;
  error: string | null;
}

export class OperationState<S extends OperationFields<unknown>> {
  private current: S;
  private readonly listeners = new Set<() => void>();
  private sequence = 0;
  protected asked = 0;

  constructor(initial: S) {
    this.current = initial;
  }

  get state(): S {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  protected set(patch: Partial<S>): void {
    this.current = { ...this.current, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  /** Starts an operation, clearing the last error; its number ends it. */
  protected begin(busy: S["busy"]): number {
    this.set({ busy, error: null } as Partial<S>);
    ++this.asked;
    return ++this.sequence;
  }

  /** Whether operation `mine` is still the newest. */
  protected newest(mine: number): boolean {
    return mine === this.sequence;
  }

  /** Lands the outcome of operation `mine` unless a newer one has begun. */
  protected finish(mine: number, patch: Partial<S>): boolean {
    if (!this.newest(mine)) return false;
    this.set({ ...patch, busy: null });
    return true;
  }
}
