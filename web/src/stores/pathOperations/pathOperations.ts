// The file operations in flight, per path. A rename, a move or a lock change
// runs alone on its path, and so does an archive: a second request for a
// path that is busy is dropped. Work that moves paths by other means (a
// layout transaction) asks first whether any of them is busy.
import { isSameOrUnder } from "../../platform/paths";

/** Renames, moves and lock changes share one kind; archives are the other. */
export type PathOperationKind = "relocation" | "archive";

export class PathOperations {
  readonly #held: Record<PathOperationKind, Set<string>> = { relocation: new Set(), archive: new Set() };

  /** Takes `path` for one operation; the release, or null while another of that kind holds it. */
  take(kind: PathOperationKind, path: string): (() => void) | null {
    const held = this.#held[kind];
    if (held.has(path)) return null;
    held.add(path);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      held.delete(path);
    };
  }

  /** Runs `work` holding `path`; null without running it while the path is busy. */
  async run<T>(kind: PathOperationKind, path: string, work: () => Promise<T>): Promise<T | null> {
    const release = this.take(kind, path);
    if (release === null) return null;
    try {
      return await work();
    } finally {
      release();
    }
  }

  /** Whether an operation of any kind holds one of `paths`, a folder above one, or a path below one. */
  busy(paths: readonly string[]): boolean {
    for (const held of Object.values(this.#held)) {
      for (const busyPath of held) {
        if (paths.some((path) => isSameOrUnder(path, busyPath) || isSameOrUnder(busyPath, path))) return true;
      }
    }
    return false;
  }
}
