// Documents changed on both sides. The user's version goes into a conflict
// copy first (the editor follows it, so every later edit is saved there); only
// then may the user choose what the original file shows. Nothing here writes
// over a file without its latest revision.
import { createStateCell, type StateCell } from "../../stores/activation";
import type { PathBarrierToken } from "../../stores/documentStore";
import * as text from "./conflictTexts";

export type Resolving = "preserve" | "reload" | "open" | "keep";

export interface ConflictItem {
  id: number;
  filePath: string;
  /** The preserved copy; null until it exists. */
  conflictPath: string | null;
  resolving: Resolving | null;
  status: string;
}

export interface ConflictStorePort {
  findIdByPath(path: string): string | undefined;
  beginExternalPathBarrier(prefix: string): PathBarrierToken;
  hasExternalChangeWithinBarrier(token: PathBarrierToken, id: string): Promise<boolean>;
  releaseExternalPathBarrier(token: PathBarrierToken): void;
  captureRecoveryContents(id: string): string;
  reloadExternal(id: string): Promise<void>;
}

export interface ConflictDeps {
  store: ConflictStorePort;
  /** Moves the open document into a new conflict copy; answers the copy's path. */
  preserve(path: string): Promise<string>;
  /** The file's current revision; null when it no longer exists. */
  readRevision(path: string): Promise<string | null>;
  /** Writes `contents` over `path` only while it still has `revision`. */
  writeOver(path: string, contents: string, revision: string): Promise<void>;
  /** Shows the document in the editor; false when it could not be opened. */
  activate(path: string): Promise<boolean>;
  refreshViews(id: string): void;
  showErrorToast(message: string): void;
  /** Says that an action finished, where errors show. */
  showDoneToast(message: string): void;
  errorCode(error: unknown): string | undefined;
  log?(message: string, error: unknown): void;
}

export class ConflictCenter {
  readonly items: StateCell<ConflictItem[]> = createStateCell<ConflictItem[]>([]);
  /** Paths whose disk revision is being compared; nothing is shown for them yet. */
  readonly #checking = new Set<string>();
  #nextId = 1;

  constructor(private readonly deps: ConflictDeps) {}

  has(path: string): boolean {
    return this.#checking.has(path) || this.items.get().some((item) => item.filePath === path);
  }

  #patch(id: number, patch: Partial<ConflictItem>): void {
    this.items.update((items) => items.map((item) => (item.id === id ? { ...item, ...patch } : item)));
  }

  #close(id: number): void {
    this.items.update((items) => items.filter((item) => item.id !== id));
  }

  #item(id: number): ConflictItem | undefined {
    return this.items.get().find((item) => item.id === id);
  }

  #log(message: string, error: unknown): void {
    (this.deps.log ?? console.error)(message, error);
  }

  /** An open document with unsaved changes whose file changed (or went away) outside. */
  async detect(path: string): Promise<void> {
    const { store } = this.deps;
    const id = store.findIdByPath(path);
    if (id === undefined || this.has(path)) return;
    this.#checking.add(path);
    let differs: boolean;
    try {
      differs = await this.#diskDiffers(path, id);
    } catch (error) {
      this.#checking.delete(path);
      this.#log("Failed to check an externally changed file:", error);
      this.deps.showErrorToast(text.PRESERVE_FAILED);
      return;
    }
    if (!differs) {
      this.#checking.delete(path);
      return;
    }
    const item: ConflictItem = { id: this.#nextId++, filePath: path, conflictPath: null, resolving: "preserve", status: text.STATUS_PRESERVING };
    this.items.update((items) => [...items, item]);
    this.#checking.delete(path);
    await this.#preserve(item.id);
  }

  async #diskDiffers(path: string, id: string): Promise<boolean> {
    const { store } = this.deps;
    const token = store.beginExternalPathBarrier(path);
    try {
      return await store.hasExternalChangeWithinBarrier(token, id);
    } catch (error) {
      // A file that is gone differs from the user's version as much as a changed one.
      if (this.deps.errorCode(error) === "missing") return true;
      throw error;
    } finally {
      store.releaseExternalPathBarrier(token);
    }
  }

  async #preserve(id: number): Promise<void> {
    const item = this.#item(id);
    if (!item) return;
    this.#patch(id, { resolving: "preserve", status: text.STATUS_PRESERVING });
    let copy: string;
    try {
      copy = await this.deps.preserve(item.filePath);
    } catch (error) {
      this.#log("Failed to preserve an external file conflict:", error);
      this.#patch(id, { resolving: null, status: text.STATUS_COPY_FAILED });
      this.deps.showErrorToast(text.PRESERVE_FAILED);
      return;
    }
    this.deps.showDoneToast(text.preservedText(copy));
    // With the original gone there is nothing to choose: the copy is the document.
    if ((await this.#revisionOrNull(item.filePath)) === null) this.#close(id);
    else this.#patch(id, { conflictPath: copy, resolving: null, status: text.STATUS_SAFE });
  }

  async #revisionOrNull(path: string): Promise<string | null> {
    try {
      return await this.deps.readRevision(path);
    } catch {
      return null;
    }
  }

  retry(id: number): Promise<void> {
    return this.#preserve(id);
  }

  /** The original shows what the other program wrote; the user's version stays in the copy. */
  async reloadExternal(id: number): Promise<void> {
    const item = this.#choosable(id);
    if (!item) return;
    this.#patch(id, { resolving: "reload", status: text.STATUS_RELOADING });
    if (!(await this.#showOriginal(item.filePath))) {
      this.#patch(id, { resolving: null, status: text.STATUS_RELOAD_FAILED });
      return;
    }
    this.#close(id);
    this.deps.showDoneToast(text.RELOADED);
  }

  /** The user goes on in the copy; the original keeps what the other program wrote. */
  async openCopy(id: number): Promise<void> {
    const item = this.#choosable(id);
    if (!item) return;
    this.#patch(id, { resolving: "open", status: text.STATUS_RELOADING_FOR_COPY });
    if (!(await this.deps.activate(item.conflictPath!))) {
      this.#patch(id, { resolving: null, status: text.STATUS_RELOAD_FAILED });
      return;
    }
    this.#close(id);
  }

  /** The user's version (as the copy holds it now) replaces the original, if that has not changed again. */
  async keepVelmarVersion(id: number): Promise<void> {
    const item = this.#choosable(id);
    if (!item) return;
    this.#patch(id, { resolving: "keep", status: text.STATUS_CHECKING });
    const { store } = this.deps;
    try {
      const copyId = store.findIdByPath(item.conflictPath!);
      if (copyId === undefined) throw new Error(`The conflict copy is no longer open: ${item.conflictPath}`);
      const revision = await this.deps.readRevision(item.filePath);
      if (revision === null) throw new Error(`The original file is gone: ${item.filePath}`);
      await this.deps.writeOver(item.filePath, store.captureRecoveryContents(copyId), revision);
    } catch (error) {
      this.#log("Failed to keep the Velmar conflict version:", error);
      const changedAgain = this.deps.errorCode(error) === "revision_conflict";
      this.#patch(id, { resolving: null, status: changedAgain ? text.STATUS_CHANGED_AGAIN : text.STATUS_KEEP_FAILED });
      return;
    }
    await this.#showOriginal(item.filePath);
    this.#close(id);
    this.deps.showDoneToast(text.KEPT);
  }

  #choosable(id: number): ConflictItem | undefined {
    const item = this.#item(id);
    return item && item.conflictPath !== null && item.resolving === null ? item : undefined;
  }

  /** Opens the original from disk; a copy of it already in memory is read again first. */
  async #showOriginal(path: string): Promise<boolean> {
    const id = this.deps.store.findIdByPath(path);
    try {
      if (id !== undefined) {
        await this.deps.store.reloadExternal(id);
        this.deps.refreshViews(id);
      }
      return await this.deps.activate(path);
    } catch (error) {
      this.#log("Failed to reload an externally changed file:", error);
      return false;
    }
  }
}
