// The store's file adapter over an in-memory folder tree with revisions, so
// tests can change files "outside", hold writes in flight and make calls fail.
import type { DocumentFileAdapter } from "../../../src/stores/documentStore";
import { isSameOrUnder, remapUnder } from "../../../src/platform/paths";
import { NativeClientError } from "../../../src/platform/native";

export class MemoryFiles implements DocumentFileAdapter {
  readonly files = new Map<string, { text: string; revision: string }>();
  readonly log: string[] = [];
  readonly failures = new Map<string, Error>();
  #held: Promise<void> | null = null;
  #open: (() => void) | null = null;
  readonly #heldReads = new Map<string, Promise<void>>();
  #revision = 0;

  /** A write by another program. */
  put(path: string, text: string): string {
    this.#revision += 1;
    const revision = `r${this.#revision}`;
    this.files.set(path, { text, revision });
    return revision;
  }

  text(path: string): string | undefined {
    return this.files.get(path)?.text;
  }

  writes(path?: string): string[] {
    return this.log.filter((entry) => entry.startsWith("write ") && (path === undefined || entry === `write ${path}`));
  }

  /** Writes wait until `releaseWrites`. */
  holdWrites(): void {
    this.#held = new Promise((resolve) => (this.#open = resolve));
  }

  releaseWrites(): void {
    this.#open?.();
    this.#held = null;
  }

  /** Reads of `path` wait until the returned function is called. */
  holdReads(path: string): () => void {
    let release!: () => void;
    this.#heldReads.set(path, new Promise((resolve) => (release = resolve)));
    return () => {
      this.#heldReads.delete(path);
      release();
    };
  }

  #failIf(operation: string, path: string): void {
    const failure = this.failures.get(`${operation} ${path}`);
    if (failure) throw failure;
  }

  async read(path: string) {
    this.log.push(`read ${path}`);
    await this.#heldReads.get(path);
    this.#failIf("read", path);
    const file = this.files.get(path);
    if (!file) throw new NativeClientError("missing", "The path does not exist.", { path, operation: "read" });
    return { ...file };
  }

  /** The text each write was told the file holds (none when it was not known). */
  readonly bases: (string | undefined)[] = [];

  async write(path: string, contents: string, revision: string, base?: string) {
    this.log.push(`write ${path}`);
    this.bases.push(base);
    if (this.#held) await this.#held;
    this.#failIf("write", path);
    const file = this.files.get(path);
    if (!file || file.revision !== revision) {
      throw new NativeClientError("revision_conflict", "The file changed outside Velmar.", { path, operation: "write", currentRevision: file?.revision });
    }
    // A change made to another text than the file's would write a wrong file.
    if (base !== undefined && base !== file.text) throw new Error(`${path} was said to hold a text it does not hold`);
    return this.put(path, contents);
  }

  async createExclusive(path: string, contents: string) {
    this.log.push(`create ${path}`);
    this.#failIf("create", path);
    if (this.files.has(path)) throw new NativeClientError("already_exists", "The destination already exists.", { path });
    return this.put(path, contents);
  }

  async rename(path: string, newPath: string) {
    this.log.push(`rename ${path} -> ${newPath}`);
    this.#failIf("rename", path);
    for (const [key, file] of [...this.files]) {
      if (!isSameOrUnder(key, path)) continue;
      this.files.delete(key);
      this.files.set(remapUnder(key, path, newPath), file);
    }
  }
}

/** The error a promise rejects with; fails the test when it resolves. */
export async function rejection<T extends Error>(promise: Promise<unknown>): Promise<T> {
  try {
    await promise;
  } catch (error) {
    return error as T;
  }
  throw new Error("Expected the promise to reject");
}
