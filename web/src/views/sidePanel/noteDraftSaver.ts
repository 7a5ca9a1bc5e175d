// The connected-note editor's autosave: a draft saves once typing has paused,
// and at once when the editor loses focus, switches notes or closes.

export const NOTE_AUTOSAVE_MS = 400;

export interface SaverClock {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: SaverClock = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class NoteDraftSaver {
  #pending: string | null = null;
  #timer: unknown = null;

  constructor(
    private readonly save: (text: string) => void,
    private readonly clock: SaverClock = realClock,
    private readonly delayMs = NOTE_AUTOSAVE_MS,
  ) {}

  get pending(): boolean {
    return this.#pending !== null;
  }

  type(text: string): void {
    this.#pending = text;
    if (this.#timer !== null) this.clock.clearTimeout(this.#timer);
    this.#timer = this.clock.setTimeout(() => this.flush(), this.delayMs);
  }

  /** Saves a draft not saved yet; nothing when none is waiting. */
  flush(): void {
    if (this.#timer !== null) this.clock.clearTimeout(this.#timer);
    this.#timer = null;
    const text = this.#pending;
    this.#pending = null;
    if (text !== null) this.save(text);
  }
}
