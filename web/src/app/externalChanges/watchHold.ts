// Watch batches kept back while a layout operation runs: its own moves and
// the recovery copy beside the library are thousands of events. An operation
// that ends in a reload drops them, since the reloaded page reads everything
// from disk again. One that ends without a reload hands them on in order,
// as if they came after its own moves (which it has followed already), or,
// past the bound, the caller must read everything again itself.
import { afterOwnMoves, type AfterMovesDoubts, type OwnMove } from "./watchEvents";

/** Events kept at most; a burst beyond it is not kept in memory. */
export const HELD_EVENTS_LIMIT = 20_000;

export interface WatchHold {
  /**
   * Hands on what was kept, in order, as if it came after `moves` (the
   * operation's own, committed and followed); false when the bound was
   * passed and the caller must read everything again.
   */
  release(moves?: readonly OwnMove[]): boolean;
  /** Forgets what was kept and keeps everything back from now on: the page reloads. */
  drop(): void;
}

export class HeldBatches {
  #holds = 0;
  #dropped = false;
  #batches: (readonly unknown[])[] = [];
  #count = 0;
  #overflowed = false;

  constructor(
    private readonly handOn: (events: readonly unknown[]) => void,
    /** What the moves leave in doubt, to be settled on disk. */
    private readonly settle: (doubts: AfterMovesDoubts) => void,
  ) {}

  /** True when the batch was kept back. */
  keep(events: readonly unknown[]): boolean {
    if (this.#dropped) return true;
    if (this.#holds === 0) return false;
    if (this.#overflowed) return true;
    if (this.#count + events.length > HELD_EVENTS_LIMIT) {
      this.#overflowed = true;
      this.#batches = [];
      this.#count = 0;
      return true;
    }
    this.#batches.push(events);
    this.#count += events.length;
    return true;
  }

  hold(): WatchHold {
    this.#holds += 1;
    let done = false;
    return {
      release: (moves = []) => {
        if (done) return true;
        done = true;
        this.#holds -= 1;
        if (this.#holds > 0 || this.#dropped) return !this.#overflowed;
        const complete = !this.#overflowed;
        const batches = this.#batches;
        this.#batches = [];
        this.#count = 0;
        this.#overflowed = false;
        const doubts: AfterMovesDoubts = { gone: [], made: [] };
        for (const batch of batches) {
          const followed = moves.length > 0 ? afterOwnMoves(batch, moves) : { events: batch, gone: [], made: [] };
          if (followed.events.length > 0) this.handOn(followed.events);
          doubts.gone.push(...followed.gone);
          doubts.made.push(...followed.made);
        }
        if (doubts.gone.length > 0 || doubts.made.length > 0) this.settle(doubts);
        return complete;
      },
      drop: () => {
        done = true;
        this.#dropped = true;
        this.#batches = [];
        this.#count = 0;
      },
    };
  }
}
