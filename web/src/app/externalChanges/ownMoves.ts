// Moves and renames the frame makes itself: the watcher reports them too,
// and they must not be remapped a second time, nor their old path taken for
// a removal (a move between two watches, or a lock that writes the locked
// file and then deletes the plain one, reports its two halves apart).

export const OWN_MOVE_MS = 10_000;

const key = (from: string, to: string) => `${from}\n${to}`;

export class OwnMoves {
  readonly #expiries = new Map<string, number>();

  constructor(private readonly now: () => number = Date.now) {}

  /** Called before the frame moves `from` to `to`. */
  note(from: string, to: string): void {
    const now = this.now();
    for (const [entry, expiry] of this.#expiries) if (expiry <= now) this.#expiries.delete(entry);
    this.#expiries.set(key(from, to), now + OWN_MOVE_MS);
  }

  isOwn(from: string, to: string): boolean {
    const expiry = this.#expiries.get(key(from, to));
    return expiry !== undefined && expiry > this.now();
  }

  /** Whether the frame is moving `path` away, or just did. */
  isLeaving(path: string): boolean {
    const now = this.now();
    for (const [entry, expiry] of this.#expiries) if (expiry > now && entry.slice(0, entry.indexOf("\n")) === path) return true;
    return false;
  }
}
