// One Socials operation per document at a time, the user's and the
// background maintenance's alike. The user's operations are counted per
// path, so a maintenance run can tell that the user touched a document.

export type LockHolder = "user" | "maintenance";

export const FILE_BUSY = "Another Socials operation is already running for this file. Try again in a moment.";

export class SocialsFileLock {
  private readonly holders = new Map<string, LockHolder>();
  private readonly revisions = new Map<string, number>();

  /** Takes the document's lock; the returned function gives it back (once). */
  acquire(path: string, holder: LockHolder): () => void {
    if (this.holders.has(path)) throw new Error(FILE_BUSY);
    this.holders.set(path, holder);
    if (holder === "user") this.revisions.set(path, this.revision(path) + 1);
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      this.holders.delete(path);
    };
  }

  revision(path: string): number {
    return this.revisions.get(path) ?? 0;
  }

  /** Whether an operation holds the path, or any path under it when it is a folder. */
  hasActive(path: string): boolean {
    const folder = path.endsWith("/") ? path : `${path}/`;
    return [...this.holders.keys()].some((held) => held === path || held.startsWith(folder));
  }
}
