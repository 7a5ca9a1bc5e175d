// The composer's per-file lock, joined to the frame's publishing leases: while
// a Socials action runs on a document, no Project folder operation can move
// it, and while one moves it, no action starts. Project folders in repair
// take no Socials change at all.
import { FILE_BUSY, SocialsFileLock, type LockHolder } from "../../stores/socials";

export const NEEDS_REPAIR = "Project folders need repair before publishing can continue.";

export interface LeaseHost {
  /** Leases the path for a user's change, or null when something else holds it. */
  take(path: string): (() => void) | null;
  inRepair(): boolean;
}

export class LeasedFileLock extends SocialsFileLock {
  constructor(private readonly host: LeaseHost) {
    super();
  }

  override acquire(path: string, holder: LockHolder): () => void {
    if (this.host.inRepair()) throw new Error(NEEDS_REPAIR);
    const lease = this.host.take(path);
    if (!lease) throw new Error(FILE_BUSY);
    try {
      const release = super.acquire(path, holder);
      return () => {
        release();
        lease();
      };
    } catch (error) {
      lease();
      throw error;
    }
  }
}
