// Moves and renames the frame makes itself: the watcher reports them too,
// and they must not be remapped a second time.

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
}
