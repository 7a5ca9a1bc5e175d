// Leases on documents that a Socials or Skool post is going out for. A
// layout operation takes a "user" lease on every Socials document it could
// move, all or none, so that no post reads a document from its old path.
export type LeaseOwner = "publish" | "user";

export class PublishingLeases {
  readonly #held = new Map<string, LeaseOwner>();

  /** Whether a post is going out for any document. */
  get publishing(): boolean {
    return [...this.#held.values()].includes("publish");
  }

  /** Leases every path, or none when one is already leased; the answer releases them. */
  take(paths: readonly string[], owner: LeaseOwner): (() => void) | null {
    const wanted = [...new Set(paths)];
    if (wanted.some((path) => this.#held.has(path))) return null;
    for (const path of wanted) this.#held.set(path, owner);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      for (const path of wanted) this.#held.delete(path);
    };
  }
}
