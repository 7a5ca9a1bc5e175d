// The shared run of a key-setup section (chat device or document keys): one
// operation at a time, each carrying its own request id so that Cancel (or
// leaving the section) can name it to the core; a dropped operation's late
// answer changes nothing.

import { newRequestId, reportFailure, type CompanyPort } from "./port";

export interface SetupState<R, Op extends string> {
  /** The last confirmed record; undefined until one is known. */
  record: R | undefined;
  /** The operation that gave the record. */
  last: Op | null;
  busy: Op | null;
  error: string | null;
  notice: string | null;
}

export class SetupStore<R, Op extends string, S extends SetupState<R, Op> = SetupState<R, Op>> {
  state: S;
  #listeners = new Set<() => void>();
  #revision = 0;
  #running: string | null = null;
  #disposed = false;

  constructor(
    initial: S,
    protected readonly port: CompanyPort,
    private readonly cancelOperation: string,
    private readonly cancelledText: string,
    private readonly check: (value: unknown) => R | undefined,
  ) {
    this.state = initial;
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  protected set(patch: Partial<S>): void {
    if (this.#disposed) return;
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.#listeners]) listener();
  }

  /** Runs `op`; `requestId` adds a fresh request id the core can be told to cancel. */
  protected async perform(op: Op, failure: string, request: Record<string, unknown>, options: { requestId: boolean; done?: (record: R) => Partial<S> }): Promise<boolean> {
    if (this.state.busy !== null || this.#disposed) return false;
    const revision = ++this.#revision;
    const requestId = options.requestId ? newRequestId() : null;
    this.#running = requestId;
    this.set({ busy: op, error: null, notice: null } as Partial<S>);
    let record: R | undefined;
    try {
      record = this.check(await this.port.request(requestId ? { ...request, requestId } : request));
    } catch (error) {
      reportFailure(error);
      record = undefined;
    }
    if (revision !== this.#revision) return false;
    this.#running = null;
    if (record === undefined) {
      this.set({ busy: null, error: failure } as Partial<S>);
      return false;
    }
    this.set({ record, last: op, busy: null, ...options.done?.(record) } as Partial<S>);
    return true;
  }

  /** Drops the running operation and tells the core to stop it. */
  cancel(): void {
    if (this.state.busy === null) return;
    this.#drop();
    this.set({ busy: null, error: null, notice: this.cancelledText } as Partial<S>);
  }

  #drop(): void {
    this.#revision += 1;
    const requestId = this.#running;
    this.#running = null;
    if (requestId === null) return;
    this.port.request({ operation: this.cancelOperation, requestId }).catch(reportFailure);
  }

  /** Leaving the section cancels what runs; later answers change nothing. */
  dispose(): void {
    if (this.state.busy !== null) this.#drop();
    this.#disposed = true;
    this.#listeners.clear();
  }
}
