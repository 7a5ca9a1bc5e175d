// What the document set keeps per path between loads: edits made before a
// document arrived, and the disk revisions of documents dropped from the cache.
import { isSameOrUnder, remapUnder } from "../../platform/paths";
import type { DocumentData } from "./types";

export class PathMemory {
  readonly bodies = new Map<string, string>();
  readonly metadata = new Map<string, DocumentData>();
  readonly evictedRevisions = new Map<string, string>();

  /** Takes the pending edits of a path, leaving none. */
  takeEdits(path: string): { body?: string; metadata?: DocumentData } {
    const edits = { body: this.bodies.get(path), metadata: this.metadata.get(path) };
    this.bodies.delete(path);
    this.metadata.delete(path);
    return edits;
  }

  /** Takes the evicted revision of a path, leaving none. */
  takeEvictedRevision(path: string): string | undefined {
    const revision = this.evictedRevisions.get(path);
    this.evictedRevisions.delete(path);
    return revision;
  }

  pendingPaths(): string[] {
    return [...new Set([...this.bodies.keys(), ...this.metadata.keys()])];
  }

  remap(from: string, to: string): void {
    for (const map of this.#maps()) {
      const moved = [...map].filter(([key]) => isSameOrUnder(key, from));
      for (const [key] of moved) map.delete(key);
      for (const [key, value] of moved) map.set(remapUnder(key, from, to), value);
    }
  }

  discardUnder(prefix: string): void {
    for (const map of this.#maps()) for (const key of [...map.keys()]) if (isSameOrUnder(key, prefix)) map.delete(key);
  }

  #maps(): Map<string, unknown>[] {
    return [this.bodies, this.metadata, this.evictedRevisions];
  }
}
