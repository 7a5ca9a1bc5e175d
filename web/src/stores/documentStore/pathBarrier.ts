// Barriers on one document run one after another; while any is held the
// document is path-locked and nothing saves to its path on its own.

export interface BarrierHandle {
  /** Settles when every barrier taken before this one has been released. */
  previous: Promise<void>;
  /** Idempotent. */
  release(): void;
}

export class BarrierChain {
  #held = 0;
  #tail: Promise<void> = Promise.resolve();

  get held(): boolean {
    return this.#held > 0;
  }

  /** Settles when no barrier taken so far is held. */
  get idle(): Promise<void> {
    return this.#tail;
  }

  take(onLastRelease: () => void): BarrierHandle {
    const previous = this.#tail;
    let open!: () => void;
    const mine = new Promise<void>((resolve) => (open = resolve));
    this.#tail = previous.then(() => mine);
    this.#held += 1;
    let released = false;
    return {
      previous,
      release: () => {
        if (released) return;
        released = true;
        this.#held -= 1;
        open();
        if (this.#held === 0) onLastRelease();
      },
    };
  }
}
