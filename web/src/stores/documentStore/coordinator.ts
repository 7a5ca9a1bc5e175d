// Which document is active and which are open. The active document is saved
// before another is shown, and only the newest open request commits.
import { isSameOrUnder, remapUnder } from "../../platform/paths";
import type { DocumentStore } from "./documentStore";
import { asError, isWriteRefused } from "./errors";

export type OpenDisposition = "replace-open-set" | "add-to-open-set";

export interface OpenRequest {
  path: string;
  disposition: OpenDisposition | string;
  /** The caller's own guard: false means it no longer wants the answer. */
  assertActive?: () => boolean;
}

export type OpenResult =
  | { status: "activated"; documentId: string }
  | { status: "superseded" }
  | { status: "blocked-by-save"; error: Error }
  | { status: "read-failed"; error: Error }
  | { status: "create-failed"; error: Error }
  | { status: "created-but-superseded"; documentId: string };

export interface CoordinatorState {
  activeDocumentId: string | null;
  pendingPath: string | null;
  openDocumentIds: readonly string[];
}

const SUPERSEDED: OpenResult = { status: "superseded" };

export class OpenDocumentCoordinator {
  readonly #store: DocumentStore;
  #state: CoordinatorState = { activeDocumentId: null, pendingPath: null, openDocumentIds: [] };
  #generation = 0;
  readonly #held = new Map<string, () => void>();
  readonly #listeners = new Set<(state: CoordinatorState) => void>();

  constructor(store: DocumentStore) {
    this.#store = store;
  }

  getState(): CoordinatorState {
    return this.#state;
  }

  subscribe(listener: (state: CoordinatorState) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  async request({ path, disposition, assertActive }: OpenRequest): Promise<OpenResult> {
    const start = await this.#begin(path, assertActive);
    if ("status" in start) return start;
    const { generation } = start;
    const release = this.#retainPath(path);
    try {
      let documentId: string;
      try {
        documentId = await this.#store.load(path, "refresh-if-clean");
      } catch (error) {
        if (!this.#isCurrent(generation)) return SUPERSEDED;
        this.#setState({ pendingPath: null });
        return { status: "read-failed", error: asError(error) };
      }
      if (!this.#isCurrent(generation) || !this.#guardPasses(assertActive)) return SUPERSEDED;
      this.#commit(documentId, disposition);
      return { status: "activated", documentId };
    } finally {
      release();
    }
  }

  async createAndActivate(
    { path, disposition, assertActive }: OpenRequest,
    text: string,
    { preserveCreateIntent = false }: { preserveCreateIntent?: boolean } = {},
  ): Promise<OpenResult> {
    const start = await this.#begin(path, assertActive);
    if ("status" in start) return start;
    const { generation } = start;
    let documentId: string;
    try {
      documentId = await this.#store.create(path, text);
    } catch (error) {
      if (!preserveCreateIntent && !this.#isCurrent(generation)) return SUPERSEDED;
      if (this.#isCurrent(generation)) this.#setState({ pendingPath: null });
      return { status: "create-failed", error: asError(error) };
    }
    if (!this.#isCurrent(generation) || !this.#guardPasses(assertActive)) {
      return preserveCreateIntent ? { status: "created-but-superseded", documentId } : SUPERSEDED;
    }
    this.#commit(documentId, disposition);
    return { status: "activated", documentId };
  }

  async activateCreated(documentId: string, disposition: OpenDisposition | string): Promise<OpenResult> {
    const path = this.#store.getState(documentId)?.path;
    if (path === undefined) return { status: "read-failed", error: new Error(`Unknown document: ${documentId}`) };
    const start = await this.#begin(path, undefined);
    if ("status" in start) return start;
    if (!this.#isCurrent(start.generation) || !this.#store.getState(documentId)) return SUPERSEDED;
    this.#commit(documentId, disposition);
    return { status: "activated", documentId };
  }

  /** Saves and unloads; a document that cannot be saved stays open. */
  async close(documentId: string): Promise<void> {
    await this.#store.flush(documentId);
    const open = this.#state.openDocumentIds.filter((id) => id !== documentId);
    const active = this.#state.activeDocumentId === documentId ? (open.at(-1) ?? null) : this.#state.activeDocumentId;
    this.#setState({ openDocumentIds: open, activeDocumentId: active });
    this.#store.unload(documentId);
  }

  /** Forgets documents whose files are gone, without saving them. */
  removePaths(paths: readonly string[]): void {
    const gone = (id: string) => {
      const path = this.#store.getState(id)?.path;
      return path === undefined || paths.some((removed) => isSameOrUnder(path, removed));
    };
    const open = this.#state.openDocumentIds.filter((id) => !gone(id));
    const active = this.#state.activeDocumentId !== null && gone(this.#state.activeDocumentId) ? (open.at(-1) ?? null) : this.#state.activeDocumentId;
    const pending = this.#state.pendingPath !== null && paths.some((removed) => isSameOrUnder(this.#state.pendingPath!, removed));
    if (pending) this.cancelPending();
    this.#setState({ openDocumentIds: open, activeDocumentId: active });
  }

  cancelPending(): void {
    this.#generation += 1;
    if (this.#state.pendingPath !== null) this.#setState({ pendingPath: null });
  }

  /** Documents follow their paths in the store; only the path being opened needs moving. */
  remapPaths(oldPrefix: string, newPrefix: string): void {
    const pending = this.#state.pendingPath;
    if (pending !== null && isSameOrUnder(pending, oldPrefix)) this.#setState({ pendingPath: remapUnder(pending, oldPrefix, newPrefix) });
  }

  async #begin(path: string, assertActive: (() => boolean) | undefined): Promise<{ generation: number } | OpenResult> {
    if (!this.#guardPasses(assertActive)) return SUPERSEDED;
    this.#generation += 1;
    const generation = this.#generation;
    this.#setState({ pendingPath: path });
    const active = this.#state.activeDocumentId;
    if (active !== null) {
      try {
        await this.#store.flush(active);
      } catch (caught) {
        if (!this.#isCurrent(generation)) return SUPERSEDED;
        const error = asError(caught);
        // A read-only file would hold the user in it for good; its text stays
        // in the store's failure record, which the close guard offers to copy.
        if (!isWriteRefused(error)) {
          this.#setState({ pendingPath: null });
          return { status: "blocked-by-save", error };
        }
      }
    }
    if (!this.#isCurrent(generation) || !this.#guardPasses(assertActive)) return SUPERSEDED;
    return { generation };
  }

  #guardPasses(assertActive: (() => boolean) | undefined): boolean {
    return assertActive === undefined || assertActive();
  }

  #isCurrent(generation: number): boolean {
    return generation === this.#generation;
  }

  #retainPath(path: string): () => void {
    const id = this.#store.findIdByPath(path);
    return id === undefined ? () => undefined : this.#store.retain(id);
  }

  #commit(documentId: string, disposition: OpenDisposition | string): void {
    const current = this.#state.openDocumentIds;
    const open = disposition === "replace-open-set" ? [documentId] : current.includes(documentId) ? current : [...current, documentId];
    this.#setState({ activeDocumentId: documentId, pendingPath: null, openDocumentIds: open });
  }

  #setState(change: Partial<CoordinatorState>): void {
    this.#state = { ...this.#state, ...change };
    this.#syncRetains();
    for (const listener of [...this.#listeners]) listener(this.#state);
  }

  /** Open and active documents are retained so that eviction cannot drop them. */
  #syncRetains(): void {
    const wanted = new Set(this.#state.openDocumentIds);
    if (this.#state.activeDocumentId !== null) wanted.add(this.#state.activeDocumentId);
    for (const [id, release] of this.#held) {
      if (wanted.has(id)) continue;
      release();
      this.#held.delete(id);
    }
    for (const id of wanted) if (!this.#held.has(id)) this.#held.set(id, this.#store.retain(id));
  }
}
