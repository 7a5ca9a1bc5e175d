// The frame's one document set over the store and its coordinator: every view,
// event and tool makes a document current through `requestDocumentActivation`,
// and edits reach the store even when they arrive before the document has.
import { emptyMetadata } from "../../model/documents/metadata";
import { OTHER_RECIPIENTS } from "../../model/lockedFiles";
import { asNativeError, isLockedPath, NativeClientError } from "../../platform/native";
import { isSameOrUnder } from "../../platform/paths";
import { recordInHistory } from "./history";
import { followMovedDocument, INITIAL_DOCUMENT_SET, patchOpenEntry, selectOnly, withOpenEntry, type DocumentSetState } from "./documentSetState";
import { displayName, LOCKED_FOR_AUTOMATION, openFailedText, readOnlySaveText, saveFailedText, SWITCH_FAILED, FILE_REMOVED } from "./messages";
import { isAbsoluteDocumentPath } from "./paths";
import { PathMemory } from "./pathMemory";
import { createStateCell, type StateCell } from "./stateCell";
import type { ActivationRequest, ActivationResult, CoordinatorPort, DocumentData, DocumentStorePort, Disposition } from "./types";

export const PRUNE_DELAY_MS = 100;

export interface DocumentSetDeps {
  store: DocumentStorePort;
  coordinator: CoordinatorPort;
  showErrorToast(text: string): void;
  /** Removes a file that no longer exists from every view of the frame. */
  forgetFile(path: string): void;
  /** Starts the external-change handling for a path whose save met a newer file. */
  handleExternalDocumentChange(path: string): void;
  /** Whether locked files are locked now; without it they count as unlocked. */
  lockedFilesLocked?(): boolean;
  /** A locked file that also opens with other keys waits for the user's word before it is saved for this computer only. */
  askAboutOtherKeys?(path: string): void;
  log?(message: string, error?: unknown): void;
}

export type DocumentOperation = "open" | "save";

export const DEFAULT_BATCH_CONCURRENCY = 6;

export interface BatchOptions {
  concurrency?: number;
  shouldContinue?: () => boolean;
  onError?: (path: string, error: unknown) => void;
}

export interface BatchResult {
  loadedPaths: string[];
  errors: { filePath: string; error: unknown }[];
  stopped: boolean;
}

export class DocumentSet {
  readonly state: StateCell<DocumentSetState> = createStateCell(INITIAL_DOCUMENT_SET);
  readonly #deps: DocumentSetDeps;
  readonly #memory = new PathMemory();
  readonly #loads = new Map<string, Promise<string>>();
  readonly #barriers = new Set<string>();
  readonly #reportedFailures = new Set<string>();
  #activationCount = 0;
  /** The request that set `opening`: only it clears it. */
  #openingOwner: object | null = null;
  #running = 0;
  #pruneTimer: ReturnType<typeof setTimeout> | undefined;
  #stopped = false;
  /** The store version each data copy that `refreshViews` showed was taken from. */
  readonly #shownFrom = new WeakMap<object, string>();

  constructor(deps: DocumentSetDeps) {
    this.#deps = deps;
  }

  get store(): DocumentStorePort {
    return this.#deps.store;
  }

  /** Grows with every activation request, so a later step can tell that a newer one came. */
  get activationCount(): number {
    return this.#activationCount;
  }

  /** Follows the store (modified flags, autosave failures); the returned function stops it. */
  start(): () => void {
    this.#stopped = false;
    const unsubscribe = this.store.subscribe(({ documentIds }) => this.#onStoreChange(documentIds));
    return () => {
      this.#stopped = true;
      unsubscribe();
      clearTimeout(this.#pruneTimer);
    };
  }

  // ---- activation -------------------------------------------------------

  async requestDocumentActivation(request: ActivationRequest): Promise<ActivationResult> {
    return this.#pending(() => this.#track(() => this.#activate(request)));
  }

  #activating = 0;

  /** Some request to make a document current has not ended yet (it may still be saving the current one first). */
  get activationPending(): boolean {
    return this.#activating > 0;
  }

  async #pending<T>(operation: () => Promise<T>): Promise<T> {
    this.#activating += 1;
    try {
      return await operation();
    } finally {
      this.#activating -= 1;
    }
  }

  async #activate(request: ActivationRequest): Promise<ActivationResult> {
    this.#activationCount += 1;
    const { path, source } = request;
    const disposition = request.disposition ?? "add-to-open-set";
    if (isLockedPath(path) && source === "mcp") throw new NativeClientError("locked", LOCKED_FOR_AUTOMATION, { path });
    if (isLockedPath(path) && this.#deps.lockedFilesLocked?.()) {
      // The gate shows either way; a save failure is already routed by the store's report.
      await this.saveCurrentFileSilent().catch((error: unknown) => this.#log("Failed to save before a locked file:", error));
      this.state.update((s) => ({ ...selectOnly(s, path), pendingUnlock: { path, disposition } }));
      return { status: "superseded" };
    }
    const current = this.state.get().activeFile;
    this.state.update((s) => ({
      ...selectOnly(s, path),
      pendingUnlock: null,
      previousActivePath: current !== null && current !== path ? current : s.previousActivePath,
    }));
    return this.#whileOpening(path, () => this.#deps.coordinator.request({ path, disposition, assertActive: request.assertActive }), (result) => {
      switch (result.status) {
        case "activated":
          this.#recordActivation(result.documentId, disposition);
          break;
        case "read-failed": {
          const error = asNativeError(result.error, "open");
          if (source !== "mcp" && isLockedPath(path) && error.code === "locked") {
            // Locked files locked while it was opening: it waits behind the PIN pad.
            this.state.update((s) => ({ ...selectOnly(s, path), pendingUnlock: { path, disposition } }));
            break;
          }
          this.state.update((s) => selectOnly(s, current));
          if (source === "mcp") throw result.error;
          this.#log("Failed to open file:", result.error);
          this.#deps.showErrorToast(openFailedText(path, error.code === "missing", error.message));
          break;
        }
        case "blocked-by-save":
        case "create-failed":
          this.state.update((s) => selectOnly(s, current));
          this.#log("Failed to switch files:", result.error);
          this.#deps.showErrorToast(SWITCH_FAILED);
          if (source === "mcp") throw result.error;
          break;
      }
    });
  }

  /** Once locked files are unlocked: opens the locked document asked for meanwhile, as it was asked for. */
  async activatePendingUnlock(): Promise<ActivationResult | null> {
    const pending = this.state.get().pendingUnlock;
    if (!pending) return null;
    this.state.update((s) => ({ ...s, pendingUnlock: null }));
    return this.requestDocumentActivation({ path: pending.path, source: "group", disposition: pending.disposition });
  }

  /** Creates the file exclusively and makes it current; failures are the caller's to show. */
  async createAndActivateDocument(
    request: { path: string; disposition?: Disposition },
    text: string,
    options: { preserveCreateIntent?: boolean } = {},
  ): Promise<ActivationResult> {
    return this.#pending(() => this.#track(async () => {
      this.#activationCount += 1;
      const disposition = request.disposition ?? "add-to-open-set";
      return this.#whileOpening(request.path, () => this.#deps.coordinator.createAndActivate({ path: request.path, disposition }, text, options), (result) => {
        if (result.status === "activated") this.#recordActivation(result.documentId, disposition);
      });
    }));
  }

  /**
   * Says that `path` is on its way while `request` runs, then hands its result to `settle` in the
   * same turn as the end of the opening: the views redraw once for both, not once for each.
   */
  async #whileOpening<T>(path: string, request: () => Promise<T>, settle: (result: T) => void): Promise<T> {
    const opened = this.#startOpening(path);
    try {
      const result = await request();
      settle(result);
      return result;
    } finally {
      opened();
    }
  }

  /** Says that `path` is on its way until the returned function is called, unless a later request took over. */
  #startOpening(path: string): () => void {
    const owner = {};
    this.#openingOwner = owner;
    this.state.update((s) => ({ ...s, opening: path }));
    return () => {
      if (this.#openingOwner !== owner) return;
      this.#openingOwner = null;
      this.state.update((s) => ({ ...s, opening: null }));
    };
  }

  #recordActivation(documentId: string, disposition: Disposition): void {
    const doc = this.store.get(documentId);
    if (!doc) return;
    const { path } = doc;
    // Text typed while the document was loading wins over what was read.
    const pending = this.#memory.bodies.get(path);
    const content = pending ?? doc.body;
    const entry = { path, name: doc.name, content, modified: pending !== undefined || doc.persistence.kind !== "clean" };
    this.state.update((s) => ({
      ...selectOnly(s, path),
      openFiles: withOpenEntry(s.openFiles, entry, disposition),
      fileDataMap: { ...s.fileDataMap, [path]: this.#memory.metadata.get(path) ?? doc.metadata },
      activeFile: path,
      content,
      history: recordInHistory(s.history, path),
    }));
  }

  // ---- editing ----------------------------------------------------------

  /** The editor's text of the current document changed. */
  handleContentChange(text: string): void {
    const path = this.state.get().activeFile;
    if (path === null) this.state.update((s) => ({ ...s, content: text }));
    else this.#applyBody(path, text, true);
  }

  /** A document's text changed in any editor. */
  handleDocumentBodyChange(path: string, text: string): void {
    const activeId = this.#deps.coordinator.getState().activeDocumentId;
    const coordinatorActive = activeId === null ? undefined : this.store.get(activeId)?.path;
    this.#applyBody(path, text, path === this.state.get().activeFile || path === coordinatorActive);
  }

  updateFileData(path: string, partial: Partial<DocumentData>): void {
    const known = this.state.get().fileDataMap[path] ?? { ...emptyMetadata(), filePath: path };
    const merged: DocumentData = { ...known, ...partial, filePath: path };
    this.state.update((s) => patchOpenEntry({ ...s, fileDataMap: { ...s.fileDataMap, [path]: merged } }, path, { modified: true }));
    const id = this.store.findIdByPath(path);
    if (id !== undefined) {
      this.#restoreEvicted(path, id);
      this.store.updateMetadataIfChanged(id, merged);
    } else if (isAbsoluteDocumentPath(path)) {
      this.#memory.metadata.set(path, merged);
      void this.#applyPendingWhenLoaded(path);
    }
  }

  // The current text and its open entry change in one update, and the store's
  // answer that the document is now unsaved changes nothing more: a key press
  // in a long document wakes the state's listeners once, not three times.
  #applyBody(path: string, text: string, current: boolean): void {
    this.state.update((s) => {
      const next = patchOpenEntry(s, path, { content: text, modified: true });
      return current ? { ...next, content: text } : next;
    });
    const id = this.store.findIdByPath(path);
    if (id === undefined) {
      // Still loading (or dropped from the cache): keep the text until it arrives.
      if (!isAbsoluteDocumentPath(path)) return;
      this.#memory.bodies.set(path, text);
      void this.#applyPendingWhenLoaded(path);
      return;
    }
    this.#restoreEvicted(path, id);
    const known = this.state.get().fileDataMap[path];
    if (known) this.store.updateMetadataIfChanged(id, known);
    this.store.updateBody(id, text);
  }

  async #applyPendingWhenLoaded(path: string): Promise<void> {
    let id: string;
    try {
      id = await this.#loadShared(path);
    } catch (error) {
      this.#log("Failed to load document:", error);
      this.routeDocumentError(error, path, "open");
      return;
    }
    const { body, metadata } = this.#memory.takeEdits(path);
    if (body === undefined && metadata === undefined) return;
    this.#restoreEvicted(path, id);
    if (body !== undefined) this.store.updateBody(id, body);
    if (metadata !== undefined) this.store.updateMetadataIfChanged(id, metadata);
    const doc = this.store.get(id);
    if (doc) this.state.update((s) => ({ ...s, fileDataMap: { ...s.fileDataMap, [path]: doc.metadata } }));
  }

  /** One load per path at a time: a second request waits for the first. */
  #loadShared(path: string, mode: "cache-first" | "refresh-if-clean" = "cache-first"): Promise<string> {
    const running = this.#loads.get(path);
    if (running) return running;
    const load = this.store.load(path, mode).finally(() => this.#loads.delete(path));
    this.#loads.set(path, load);
    return load;
  }

  #restoreEvicted(path: string, id: string): void {
    const revision = this.#memory.takeEvictedRevision(path);
    if (revision === undefined) return;
    // A copy someone already changed has a newer base than the evicted one.
    if (this.store.get(id)?.persistence.kind === "clean") this.store.restoreEvictedMutationRevision(id, revision);
  }

  /** The document of `original` went on in the conflict copy `copy`. */
  followConflictCopy(original: string, copy: string): void {
    const name = this.store.get(this.store.findIdByPath(copy) ?? "")?.name ?? displayName(copy);
    this.#memory.remap(original, copy);
    this.state.update((s) => ({
      ...followMovedDocument(s, original, copy, name),
      conflictCopies: { ...s.conflictCopies, [copy]: s.conflictCopies[original] ?? original },
    }));
  }

  // ---- loading ----------------------------------------------------------

  /** Loads a document (refreshed from disk when clean) and shows its data; returns its id. */
  async loadFresh(path: string): Promise<string> {
    return this.#track(async () => {
      const id = await this.#loadShared(path, "refresh-if-clean");
      this.refreshViews(id);
      return id;
    });
  }

  /**
   * Shows the store's copy of a document in the views that show it. A copy
   * the views already show (an automation read of a document that did not
   * change) leaves the state as it is, so nothing is drawn again.
   */
  refreshViews(id: string): void {
    const doc = this.store.get(id);
    if (!doc) return;
    const source = `${doc.id}\n${doc.path}\n${doc.localVersion}\n${doc.diskRevision}`;
    this.state.update((s) => {
      const active = doc.path === s.activeFile;
      const shown = s.fileDataMap[doc.path];
      const bodyShown = !active || (s.content === doc.body && s.openFiles.every((open) => open.path !== doc.path || open.content === doc.body));
      if (shown !== undefined && this.#shownFrom.get(shown) === source && bodyShown) return s;
      this.#shownFrom.set(doc.metadata, source);
      const next = { ...s, fileDataMap: { ...s.fileDataMap, [doc.path]: doc.metadata } };
      return active ? { ...patchOpenEntry(next, doc.path, { content: doc.body }), content: doc.body } : next;
    });
  }

  async loadDocumentData(path: string): Promise<DocumentData> {
    return this.#track(async () => {
      const id = await this.#loadShared(path);
      const doc = this.store.get(id);
      if (!doc) throw new NativeClientError("missing", `Document is no longer loaded: ${path}`, { path });
      this.state.update((s) => ({ ...s, fileDataMap: { ...s.fileDataMap, [path]: doc.metadata } }));
      return doc.metadata;
    });
  }

  /**
   * Loads many documents, `concurrency` at a time, and shows all their data in
   * one update, or none when `shouldContinue` stopped it.
   */
  async loadDocumentDataBatch(paths: readonly string[], options: BatchOptions = {}): Promise<BatchResult> {
    return this.#track(async () => {
      const queue = [...new Set(paths)];
      const loaded = new Map<string, DocumentData>();
      const errors: BatchResult["errors"] = [];
      let stopped = false;
      const worker = async () => {
        for (let path = queue.shift(); path !== undefined; path = queue.shift()) {
          if (stopped || options.shouldContinue?.() === false) {
            stopped = true;
            return;
          }
          try {
            const doc = this.store.get(await this.#loadShared(path));
            if (doc) loaded.set(path, doc.metadata);
          } catch (error) {
            errors.push({ filePath: path, error });
            options.onError?.(path, error);
          }
        }
      };
      await Promise.all(Array.from({ length: Math.max(1, options.concurrency ?? DEFAULT_BATCH_CONCURRENCY) }, worker));
      if (!stopped && loaded.size > 0) this.state.update((s) => ({ ...s, fileDataMap: { ...s.fileDataMap, ...Object.fromEntries(loaded) } }));
      return { loadedPaths: [...loaded.keys()], errors, stopped };
    });
  }

  /**
   * Files the page's own layout change rewrote while they were out of the cache: what the views show of them is read
   * again, and the next change of one starts from the rewritten file, not from the copy the cache let go.
   */
  async readAgainRewritten(paths: readonly string[]): Promise<void> {
    for (const path of paths) this.#memory.takeEvictedRevision(path);
    const shown = paths.filter((path) => this.state.get().fileDataMap[path] !== undefined);
    if (shown.length > 0) await this.loadDocumentDataBatch(shown);
  }

  /** Changes a document's metadata (path kept) and saves it at once. */
  async updateDocumentMetadataAndFlush(path: string, change: (metadata: DocumentData) => DocumentData): Promise<DocumentData> {
    return this.#track(async () => {
      const id = await this.#loadShared(path);
      const current = this.store.get(id);
      if (!current) throw new NativeClientError("missing", `Document is no longer loaded: ${path}`, { path });
      this.#restoreEvicted(path, id);
      this.store.updateMetadataIfChanged(id, { ...change(current.metadata), filePath: path });
      await this.store.flush(id);
      this.refreshViews(id);
      return this.store.get(id)?.metadata ?? current.metadata;
    });
  }

  // ---- saving -----------------------------------------------------------

  /** Writes the current document now unless a path barrier holds it; failures are thrown. */
  async saveCurrentFileSilent(): Promise<void> {
    const { activeFile: path, content, fileDataMap } = this.state.get();
    if (path === null || !isAbsoluteDocumentPath(path) || this.barrierCovers(path)) return;
    const id = this.store.findIdByPath(path);
    if (id === undefined) return;
    const known = fileDataMap[path];
    if (known) this.store.updateMetadataIfChanged(id, known);
    if (this.store.get(id)?.body !== content) this.store.updateBody(id, content);
    await this.#track(() => this.store.flush(id));
  }

  // ---- path barriers ----------------------------------------------------

  /** False when a barrier on that path is already held. */
  beginPathBarrier(path: string): boolean {
    if (this.#barriers.has(path)) return false;
    this.#barriers.add(path);
    return true;
  }

  endPathBarrier(path: string, newPath?: string): void {
    this.#barriers.delete(path);
    if (newPath !== undefined && newPath !== path) this.remapPendingPaths(path, newPath);
  }

  barrierCovers(path: string): boolean {
    return [...this.#barriers].some((barrier) => isSameOrUnder(path, barrier));
  }

  remapPendingPaths(from: string, to: string): void {
    this.#memory.remap(from, to);
  }

  /** The files under `prefix` were deleted: their pending edits go with them. */
  discardPathPrefix(prefix: string): void {
    this.#memory.discardUnder(prefix);
  }

  // ---- errors -----------------------------------------------------------

  routeDocumentError(error: unknown, path: string, operation: DocumentOperation): void {
    const mapped = asNativeError(error, operation);
    if (mapped.code === "missing") {
      this.#deps.forgetFile(path);
      this.#deps.showErrorToast(FILE_REMOVED);
    } else if (operation === "save" && mapped.code === "revision_conflict") {
      this.#deps.handleExternalDocumentChange(path);
    } else if (operation === "save" && this.#deps.askAboutOtherKeys && mapped.message === OTHER_RECIPIENTS) {
      this.#deps.askAboutOtherKeys(path);
    } else if (operation === "save") {
      this.#deps.showErrorToast(mapped.code === "access_denied" ? readOnlySaveText(path) : saveFailedText(path));
    }
  }

  #onStoreChange(documentIds: readonly string[]): void {
    for (const id of documentIds) {
      const doc = this.store.get(id);
      if (!doc) continue;
      const modified = doc.persistence.kind !== "clean";
      this.state.update((s) => (s.openFiles.some((open) => open.path === doc.path && open.modified !== modified) ? patchOpenEntry(s, doc.path, { modified }) : s));
    }
    for (const failure of this.store.getFailures()) {
      const key = `${failure.documentId}:${failure.localVersion}`;
      if (this.#reportedFailures.has(key)) continue;
      this.#reportedFailures.add(key);
      this.#log("Autosave failed:", failure.error);
      this.routeDocumentError(failure.error, failure.path, "save");
    }
  }

  // ---- cache pruning ----------------------------------------------------

  /** Runs an operation; once none runs for a moment, clean cached documents are dropped. */
  async #track<T>(operation: () => Promise<T>): Promise<T> {
    this.#running += 1;
    clearTimeout(this.#pruneTimer);
    try {
      return await operation();
    } finally {
      this.#running -= 1;
      if (this.#running === 0 && !this.#stopped) this.#pruneTimer = setTimeout(() => this.#prune(), PRUNE_DELAY_MS);
    }
  }

  #prune(): void {
    if (this.#stopped || this.#running > 0) return;
    const { openFiles, activeFile } = this.state.get();
    const coordinatorPaths = this.#deps.coordinator
      .getState()
      .openDocumentIds.flatMap((id) => this.store.get(id)?.path ?? []);
    const keep = new Set([
      ...openFiles.map((entry) => entry.path),
      ...(activeFile === null ? [] : [activeFile]),
      ...coordinatorPaths,
      ...this.#memory.pendingPaths(),
    ]);
    for (const evicted of this.store.pruneCleanCache([...keep])) this.#memory.evictedRevisions.set(evicted.path, evicted.diskRevision);
  }

  #log(message: string, error?: unknown): void {
    (this.#deps.log ?? console.error)(message, error);
  }
}
