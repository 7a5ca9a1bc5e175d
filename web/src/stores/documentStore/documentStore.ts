// Every Markdown document the interface shows, held in memory: local changes
// are counted, saved 800 ms after the last one under the file's last known
// revision, and a file changed elsewhere is reported, never overwritten.
import { canonicalJson, type DocumentContext, type DocumentMetadata } from "../../model/documents";
import { basename, isSameOrUnder, remapUnder } from "../../platform/paths";
import { NativeClientError } from "../../platform/native";
import type { DocumentFileAdapter } from "./fileAdapter";
import { allocateDocumentId, defaultDocumentId } from "./documentIds";
import { asError, DocumentFlushError, DocumentPathCollisionError, errorCode, type DocumentFailure } from "./errors";
import { DEFAULT_MAX_CACHED_BYTES, DEFAULT_MAX_CACHED_DOCUMENTS, selectEvictions } from "./eviction";
import { BarrierChain, type BarrierHandle } from "./pathBarrier";
import type {
  DocumentChange, DocumentCodecPort, DocumentPersistence, DocumentRename, DocumentSnapshot, EvictedDocument, LoadMode,
  PathBarrierToken, SaveReceipt, StoredMetadata,
} from "./types";

export const DEFAULT_AUTOSAVE_MS = 800;
export const PAUSED_BEHIND_BARRIER = "The document is paused behind an active path transaction.";

export interface DocumentStoreOptions {
  autosaveMs?: number;
  idFactory?: () => string;
}

interface Waiter {
  version: number;
  resolve(): void;
  reject(error: Error): void;
}

interface DocumentRecord {
  id: string;
  path: string;
  name: string;
  body: string;
  metadata: StoredMetadata;
  codecContext: DocumentContext;
  localVersion: number;
  persistedVersion: number;
  diskRevision: string;
  /** The text the file held at a revision, as this store read or wrote it. */
  known: { revision: string; text: string } | null;
  persistence: DocumentPersistence;
  timer: ReturnType<typeof setTimeout> | null;
  /** The write in flight; never rejects. */
  writing: Promise<void> | null;
  barriers: BarrierChain;
  lastUse: number;
  waiters: Waiter[];
}

/** Unsaved text taken when a barrier starts, written to the old path before a move. */
interface Capture {
  version: number;
  text: string;
}

interface ExternalBarrier {
  prefix: string;
  handles: Map<string, BarrierHandle>;
  captures: Map<string, Capture>;
  captureErrors: Error[];
  remappedTo?: string;
}

type Listener = (change: DocumentChange) => void;

function documentName(path: string): string {
  return basename(path) || "Untitled";
}

function withoutFilePath(metadata: StoredMetadata): DocumentMetadata {
  const { filePath: _filePath, ...rest } = metadata;
  return rest;
}

function hasUnsaved(record: DocumentRecord): boolean {
  return record.persistedVersion < record.localVersion;
}

export class DocumentStore {
  readonly #adapter: DocumentFileAdapter;
  readonly #codec: DocumentCodecPort;
  readonly #autosaveMs: number;
  readonly #idFactory: () => string;
  readonly #records = new Map<string, DocumentRecord>();
  readonly #idsByPath = new Map<string, string>();
  readonly #pendingLoads = new Map<string, Promise<string>>();
  readonly #pendingCreates = new Map<string, Promise<string>>();
  readonly #failures = new Map<string, DocumentFailure>();
  readonly #retains = new Map<string, number>();
  readonly #external = new Map<PathBarrierToken, ExternalBarrier>();
  readonly #listeners = new Set<Listener>();
  /** Failures `flushAll` records for documents it found paused; they end with the pause. */
  readonly #pausedErrors = new WeakSet<Error>();
  #useCounter = 0;

  constructor(adapter: DocumentFileAdapter, codec: DocumentCodecPort, options: DocumentStoreOptions = {}) {
    this.#adapter = adapter;
    this.#codec = codec;
    this.#autosaveMs = options.autosaveMs ?? DEFAULT_AUTOSAVE_MS;
    this.#idFactory = options.idFactory ?? defaultDocumentId;
  }

  // ---- listeners and retains

  subscribe(listener: Listener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  retain(id: string): () => void {
    this.#retains.set(id, (this.#retains.get(id) ?? 0) + 1);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      const count = (this.#retains.get(id) ?? 1) - 1;
      if (count > 0) this.#retains.set(id, count);
      else this.#retains.delete(id);
    };
  }

  // ---- reading

  get(id: string): DocumentSnapshot | undefined {
    const record = this.#records.get(id);
    if (!record) return undefined;
    this.#touch(record);
    return this.#snapshot(record, true);
  }

  getState(id: string): DocumentSnapshot | undefined {
    const record = this.#records.get(id);
    return record ? this.#snapshot(record, false) : undefined;
  }

  findByPath(path: string): DocumentSnapshot | undefined {
    const id = this.#idsByPath.get(path);
    return id === undefined ? undefined : this.get(id);
  }

  findIdByPath(path: string): string | undefined {
    return this.#idsByPath.get(path);
  }

  getBodyByPath(path: string): string | undefined {
    const id = this.#idsByPath.get(path);
    return id === undefined ? undefined : this.#records.get(id)?.body;
  }

  list(): DocumentSnapshot[] {
    return [...this.#records.values()].map((record) => this.#snapshot(record, true));
  }

  getFailures(): DocumentFailure[] {
    return [...this.#failures.values()].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  }

  getCodecContext(id: string): DocumentContext | undefined {
    return this.#records.get(id)?.codecContext;
  }

  // ---- loading and creating

  load(path: string, mode: LoadMode = "cache-first"): Promise<string> {
    const existingId = this.#idsByPath.get(path);
    const existing = existingId === undefined ? undefined : this.#records.get(existingId);
    if (existing && (mode === "cache-first" || hasUnsaved(existing) || existing.persistence.kind !== "clean")) {
      this.#touch(existing);
      return Promise.resolve(existing.id);
    }
    const pending = this.#pendingCreates.get(path) ?? this.#pendingLoads.get(path);
    if (pending) return pending;
    const loading = this.#read(path, existing).finally(() => this.#pendingLoads.delete(path));
    this.#pendingLoads.set(path, loading);
    return loading;
  }

  async #read(path: string, existing: DocumentRecord | undefined): Promise<string> {
    const before = existing && { localVersion: existing.localVersion, persistedVersion: existing.persistedVersion, diskRevision: existing.diskRevision };
    const snapshot = await this.#adapter.read(path);
    const holderId = this.#idsByPath.get(path);
    if (existing && this.#records.get(existing.id) === existing && existing.path === path) {
      const unchanged = existing.localVersion === before!.localVersion && existing.persistedVersion === before!.persistedVersion &&
        existing.diskRevision === before!.diskRevision && !existing.writing;
      if (unchanged && existing.diskRevision !== snapshot.revision) this.#applyDisk(existing, snapshot.text, snapshot.revision);
      this.#touch(existing);
      return existing.id;
    }
    // Another record took the path while the file was read: it wins.
    if (holderId !== undefined) return holderId;
    return this.#register(path, snapshot.text, snapshot.revision);
  }

  create(path: string, text: string): Promise<string> {
    if (this.#idsByPath.has(path) || this.#pendingCreates.has(path)) return Promise.reject(new DocumentPathCollisionError(path));
    let decoded: ReturnType<DocumentCodecPort["decode"]>;
    try {
      decoded = this.#codec.decode(text);
    } catch (error) {
      return Promise.reject(asError(error));
    }
    const creating = (async () => {
      const revision = await this.#adapter.createExclusive(path, text);
      if (this.#idsByPath.has(path)) throw new DocumentPathCollisionError(path);
      return this.#registerDecoded(path, decoded, revision, text);
    })().finally(() => this.#pendingCreates.delete(path));
    this.#pendingCreates.set(path, creating);
    return creating;
  }

  registerCreated(path: string, text: string, revision: string): string {
    if (this.#idsByPath.has(path) || this.#pendingCreates.has(path)) throw new DocumentPathCollisionError(path);
    return this.#register(path, text, revision);
  }

  #register(path: string, text: string, revision: string): string {
    return this.#registerDecoded(path, this.#codec.decode(text), revision, text);
  }

  #registerDecoded(path: string, decoded: ReturnType<DocumentCodecPort["decode"]>, revision: string, text: string): string {
    const id = allocateDocumentId(this.#idFactory, (candidate) => this.#records.has(candidate));
    const record: DocumentRecord = {
      id,
      path,
      name: documentName(path),
      body: decoded.body,
      metadata: { ...decoded.metadata, filePath: path },
      codecContext: decoded.context,
      localVersion: 0,
      persistedVersion: 0,
      diskRevision: revision,
      known: { revision, text },
      persistence: { kind: "clean" },
      timer: null,
      writing: null,
      barriers: new BarrierChain(),
      lastUse: 0,
      waiters: [],
    };
    this.#touch(record);
    this.#records.set(id, record);
    this.#idsByPath.set(path, id);
    this.#emit([id]);
    return id;
  }

  // ---- local changes

  updateBody(id: string, body: string): SaveReceipt {
    const record = this.#require(id);
    if (record.body !== body) {
      record.body = body;
      this.#changed(record);
    }
    return this.#receipt(record);
  }

  updateMetadata(id: string, change: (metadata: DocumentMetadata) => DocumentMetadata): SaveReceipt {
    const record = this.#require(id);
    const current = withoutFilePath(record.metadata);
    const next = change(structuredClone(current));
    if (canonicalJson(next) !== canonicalJson(current)) {
      record.metadata = { ...structuredClone(next), filePath: record.path };
      this.#changed(record);
    }
    return this.#receipt(record);
  }

  updateMetadataIfChanged(id: string, metadata: DocumentMetadata): SaveReceipt | undefined {
    const record = this.#require(id);
    const incoming = withoutFilePath({ ...metadata, filePath: record.path });
    if (canonicalJson(incoming) === canonicalJson(withoutFilePath(record.metadata))) return undefined;
    return this.updateMetadata(id, () => incoming);
  }

  rewriteCodecContext(id: string, change: (context: DocumentContext) => DocumentContext): SaveReceipt {
    const record = this.#require(id);
    record.codecContext = change(record.codecContext);
    this.#changed(record);
    return this.#receipt(record);
  }

  #changed(record: DocumentRecord): void {
    record.localVersion += 1;
    record.persistence = { kind: "dirty" };
    this.#touch(record);
    this.#schedule(record, this.#autosaveMs);
    this.#emit([record.id]);
  }

  #receipt(record: DocumentRecord): SaveReceipt {
    const version = record.localVersion;
    if (record.persistedVersion >= version) return { localVersion: version, persisted: Promise.resolve() };
    const persisted = new Promise<void>((resolve, reject) => record.waiters.push({ version, resolve, reject }));
    // Callers that never look at the receipt must not see an unhandled rejection.
    persisted.catch(() => undefined);
    return { localVersion: version, persisted };
  }

  // ---- saving

  async flush(id: string): Promise<void> {
    for (;;) {
      const record = this.#records.get(id);
      if (!record) return;
      if (record.barriers.held) {
        await record.barriers.idle;
        continue;
      }
      if (record.writing) {
        await record.writing;
        continue;
      }
      // Autosave does not write a failed version again, but a flush is asked for (opening
      // another file, closing) and tries. A conflict waits for the user: another write
      // under the same revision cannot succeed.
      if (record.persistence.kind === "conflict") throw record.persistence.error;
      if (!hasUnsaved(record)) return;
      this.#clearTimer(record);
      const version = record.localVersion;
      await this.#write(record, version, this.#encodeOrFail(record, version));
    }
  }

  async flushAll(): Promise<void> {
    const paused = this.#pausedDocumentIds();
    await Promise.all(
      [...this.#records.values()].map((record) => {
        if (!paused.has(record.id)) return this.flush(record.id).catch(() => undefined);
        if (hasUnsaved(record)) {
          const error = new NativeClientError("io_error", PAUSED_BEHIND_BARRIER, { path: record.path, operation: "flush" });
          this.#pausedErrors.add(error);
          this.#recordFailure(record, record.localVersion, error, this.#captureFor(record));
          this.#emit([record.id]);
        }
        return undefined;
      }),
    );
    const failures = this.getFailures();
    if (failures.length > 0) throw new DocumentFlushError(failures);
  }

  async retry(id: string): Promise<void> {
    const record = this.#require(id);
    if (!hasUnsaved(record)) {
      this.#failures.delete(id);
      record.persistence = { kind: "clean" };
      this.#emit([id]);
      return;
    }
    record.persistence = { kind: "dirty" };
    this.#emit([id]);
    await this.flush(id);
  }

  async retryFailures(): Promise<void> {
    await Promise.all(this.getFailures().map((failure) => this.retry(failure.documentId).catch(() => undefined)));
    const failures = this.getFailures();
    if (failures.length > 0) throw new DocumentFlushError(failures);
  }

  #encodeOrFail(record: DocumentRecord, version: number): string {
    try {
      return this.#codec.encode({ body: record.body, metadata: withoutFilePath(record.metadata), context: record.codecContext });
    } catch (error) {
      const failure = asError(error);
      this.#recordFailure(record, version, failure, undefined);
      this.#emit([record.id]);
      throw failure;
    }
  }

  async #write(record: DocumentRecord, version: number, text: string): Promise<void> {
    const path = record.path;
    let settle!: () => void;
    record.writing = new Promise((resolve) => (settle = resolve));
    record.persistence = { kind: "saving", localVersion: version };
    this.#emit([record.id]);
    try {
      const known = record.known?.revision === record.diskRevision ? record.known.text : undefined;
      const revision = await this.#adapter.write(path, text, record.diskRevision, known);
      if (this.#records.get(record.id) === record && record.path === path) {
        record.codecContext = this.#codec.decode(text).context;
        record.diskRevision = revision;
        record.known = { revision, text };
        record.persistedVersion = Math.max(record.persistedVersion, version);
        const failure = this.#failures.get(record.id);
        if (failure && failure.localVersion <= version) this.#failures.delete(record.id);
        this.#settleWaiters(record);
        record.persistence = { kind: hasUnsaved(record) ? "dirty" : "clean" };
      }
    } catch (error) {
      const failure = asError(error);
      if (this.#records.get(record.id) === record) this.#recordFailure(record, version, failure, text);
      throw failure;
    } finally {
      record.writing = null;
      settle();
      if (record.persistence.kind === "dirty") this.#schedule(record, 0);
      this.#emit([record.id]);
    }
  }

  #recordFailure(record: DocumentRecord, version: number, error: Error, contents: string | undefined): void {
    const existing = this.#failures.get(record.id);
    if (!existing || existing.localVersion <= version) {
      this.#failures.set(record.id, { documentId: record.id, path: record.path, localVersion: version, error, contents });
    }
    this.#clearTimer(record);
    record.persistence = errorCode(error) === "revision_conflict" ? { kind: "conflict", error } : { kind: "error", error };
    this.#rejectWaiters(record, error);
  }

  #settleWaiters(record: DocumentRecord): void {
    const done = record.waiters.filter((waiter) => waiter.version <= record.persistedVersion);
    record.waiters = record.waiters.filter((waiter) => waiter.version > record.persistedVersion);
    for (const waiter of done) waiter.resolve();
  }

  #rejectWaiters(record: DocumentRecord, error: Error): void {
    const waiters = record.waiters;
    record.waiters = [];
    for (const waiter of waiters) waiter.reject(error);
  }

  #schedule(record: DocumentRecord, ms: number): void {
    this.#clearTimer(record);
    if (record.barriers.held) return;
    record.timer = setTimeout(() => {
      record.timer = null;
      this.flush(record.id).catch((error: unknown) => console.error("Document autosave failed:", record.path, error));
    }, ms);
  }

  #clearTimer(record: DocumentRecord): void {
    if (record.timer !== null) clearTimeout(record.timer);
    record.timer = null;
  }

  // ---- conflicts and reloads

  async keepLocalAfterConflict(id: string): Promise<void> {
    const record = this.#require(id);
    if (record.persistence.kind !== "conflict") throw new Error(`Document is not in conflict: ${record.path}`);
    while (record.barriers.held) await record.barriers.idle;
    const path = record.path;
    const snapshot = await this.#adapter.read(path);
    if (this.#records.get(id) !== record || record.path !== path) throw new Error(`Document path changed while resolving conflict: ${path}`);
    record.diskRevision = snapshot.revision;
    record.persistence = { kind: "dirty" };
    this.#emit([id]);
    await this.flush(id);
  }

  /**
   * The document goes on in a file of its own: `reserve` creates that file
   * with the document's text as of now, and from then on every save goes to
   * it under its own revision. The file at the old path is left as it is on
   * disk. `moved` runs as the path changes, before anything else can run, so
   * views follow without an edit reaching the old path. Answers the new path.
   */
  async continueInCopy(
    id: string,
    reserve: (contents: string) => Promise<{ path: string; revision: string }>,
    moved: (from: string, to: string) => void,
  ): Promise<string> {
    const record = this.#require(id);
    while (record.barriers.held || record.writing) await (record.writing ?? record.barriers.idle);
    const from = record.path;
    const version = record.localVersion;
    const contents = this.captureRecoveryContents(id);
    const copy = await reserve(contents);
    // A save of the old path may have started meanwhile; it cannot succeed there.
    while (record.writing) await record.writing;
    if (this.#records.get(id) !== record || record.path !== from) throw new Error(`Document path changed while keeping a copy: ${from}`);
    this.#checkTargets([[record, copy.path]]);
    this.#clearTimer(record);
    this.#movePaths([[record, copy.path]]);
    record.codecContext = this.#codec.decode(contents).context;
    record.diskRevision = copy.revision;
    record.persistedVersion = Math.max(record.persistedVersion, version);
    this.#failures.delete(id);
    this.#settleWaiters(record);
    record.persistence = { kind: hasUnsaved(record) ? "dirty" : "clean" };
    moved(from, copy.path);
    if (record.persistence.kind === "dirty") this.#schedule(record, 0);
    this.#emit([id]);
    return copy.path;
  }

  async reloadExternal(id: string): Promise<void> {
    const record = this.#require(id);
    while (record.barriers.held || record.writing) await (record.writing ?? record.barriers.idle);
    await this.#reloadFromDisk(record, "Document path changed while reloading: ");
  }

  async #reloadFromDisk(record: DocumentRecord, movedText: string): Promise<void> {
    const path = record.path;
    const version = record.localVersion;
    const snapshot = await this.#adapter.read(path);
    if (this.#records.get(record.id) !== record) return;
    if (record.path !== path) throw new Error(`${movedText}${path}`);
    // The user changed the document during the read: their change wins.
    if (record.localVersion !== version || record.writing) return;
    this.#applyDisk(record, snapshot.text, snapshot.revision);
  }

  #applyDisk(record: DocumentRecord, text: string, revision: string): void {
    const decoded = this.#codec.decode(text);
    this.#clearTimer(record);
    record.body = decoded.body;
    record.metadata = { ...decoded.metadata, filePath: record.path };
    record.codecContext = decoded.context;
    record.localVersion += 1;
    record.persistedVersion = record.localVersion;
    record.diskRevision = revision;
    record.known = { revision, text };
    record.persistence = { kind: "clean" };
    this.#failures.delete(record.id);
    this.#rejectWaiters(record, new Error(`Unsaved changes were replaced from disk: ${record.path}`));
    this.#emit([record.id]);
  }

  unload(id: string): void {
    const record = this.#records.get(id);
    if (!record) return;
    this.#drop(record);
    this.#rejectWaiters(record, new Error(`Document was unloaded: ${record.path}`));
    this.#emit([id]);
  }

  #drop(record: DocumentRecord): void {
    this.#clearTimer(record);
    this.#records.delete(record.id);
    if (this.#idsByPath.get(record.path) === record.id) this.#idsByPath.delete(record.path);
    this.#failures.delete(record.id);
  }

  // ---- renames and path barriers

  async rename(id: string, newPath: string, expectedEntryToken?: string | null): Promise<DocumentRename> {
    const record = this.#require(id);
    if (newPath === record.path) return { id, oldPath: newPath, newPath };
    this.#checkTargets([[record, newPath]]);
    const barrier = this.#takeBarrier(record);
    try {
      const capture = this.#capture(record);
      await barrier.previous;
      const oldPath = record.path;
      this.#checkTargets([[record, newPath]]);
      await this.#writeCapture(record, capture);
      await this.#adapter.rename(oldPath, newPath, expectedEntryToken);
      this.#movePaths([[record, newPath]]);
      return { id, oldPath, newPath };
    } finally {
      barrier.release();
    }
  }

  async renamePrefix(oldPrefix: string, newPrefix: string, expectedEntryToken?: string | null): Promise<DocumentRename[]> {
    const records = this.#recordsUnder(oldPrefix);
    this.#checkTargets(records.map((record) => [record, remapUnder(record.path, oldPrefix, newPrefix)]));
    const barriers = records.map((record) => this.#takeBarrier(record));
    try {
      const captures = records.map((record) => this.#capture(record));
      await Promise.all(barriers.map((barrier) => barrier.previous));
      const moving = records.filter((record) => this.#records.get(record.id) === record && isSameOrUnder(record.path, oldPrefix));
      const moves = moving.map((record): [DocumentRecord, string] => [record, remapUnder(record.path, oldPrefix, newPrefix)]);
      this.#checkTargets(moves);
      await Promise.all(records.map((record, index) => this.#writeCapture(record, captures[index])));
      await this.#adapter.rename(oldPrefix, newPrefix, expectedEntryToken);
      const renames = moves.map(([record, newPath]) => ({ id: record.id, oldPath: record.path, newPath }));
      this.#movePaths(moves);
      return renames;
    } finally {
      for (const barrier of barriers) barrier.release();
    }
  }

  beginExternalPathBarrier(prefix: string): PathBarrierToken {
    const records = this.#recordsUnder(prefix);
    const state: ExternalBarrier = { prefix, handles: new Map(), captures: new Map(), captureErrors: [] };
    for (const record of records) {
      state.handles.set(record.id, this.#takeBarrier(record));
      try {
        const capture = this.#capture(record);
        if (capture) state.captures.set(record.id, capture);
      } catch (error) {
        state.captureErrors.push(asError(error));
      }
    }
    const token: PathBarrierToken = Object.freeze({ prefix, documentIds: Object.freeze(records.map((record) => record.id)) });
    this.#external.set(token, state);
    return token;
  }

  async flushExternalPathBarrier(token: PathBarrierToken): Promise<void> {
    const state = this.#externalState(token);
    if (state.captureErrors.length > 0) throw state.captureErrors[0];
    await Promise.all([...state.handles.values()].map((handle) => handle.previous));
    const failed: string[] = [];
    await Promise.all(
      [...state.captures].map(async ([id, capture]) => {
        const record = this.#records.get(id);
        if (!record) return;
        await this.#writeCapture(record, capture).catch(() => failed.push(id));
      }),
    );
    if (failed.length > 0) throw new DocumentFlushError(this.getFailures().filter((failure) => failed.includes(failure.documentId)));
  }

  remapExternalPathBarrier(token: PathBarrierToken, newPrefix: string): void {
    const state = this.#externalState(token);
    if (state.remappedTo !== undefined) {
      if (state.remappedTo === newPrefix) return;
      throw new Error(`Path barrier was already remapped to ${state.remappedTo}`);
    }
    const moves = [...state.handles.keys()]
      .map((id) => this.#records.get(id))
      .filter((record): record is DocumentRecord => record !== undefined && isSameOrUnder(record.path, state.prefix))
      .map((record): [DocumentRecord, string] => [record, remapUnder(record.path, state.prefix, newPrefix)]);
    this.#checkTargets(moves);
    this.#movePaths(moves);
    state.remappedTo = newPrefix;
  }

  releaseExternalPathBarrier(token: PathBarrierToken): void {
    const state = this.#external.get(token);
    if (!state) return;
    this.#external.delete(token);
    for (const handle of state.handles.values()) handle.release();
  }

  async keepLocalWithinBarrier(token: PathBarrierToken, id: string): Promise<void> {
    const { state, record } = this.#owned(token, id);
    while (record.writing) await record.writing;
    const path = record.path;
    const snapshot = await this.#adapter.read(path);
    if (this.#records.get(id) !== record || record.path !== path) throw new Error(`Document path changed while resolving conflict: ${path}`);
    record.diskRevision = snapshot.revision;
    // A clean document gets a new version so that its text is written over the changed file.
    if (!hasUnsaved(record)) record.localVersion += 1;
    record.persistence = { kind: "dirty" };
    state.captures.delete(id);
    const version = record.localVersion;
    await this.#write(record, version, this.#encodeOrFail(record, version));
  }

  async hasExternalChangeWithinBarrier(token: PathBarrierToken, id: string): Promise<boolean> {
    const { record } = this.#owned(token, id);
    for (;;) {
      while (record.writing) await record.writing;
      const path = record.path;
      const revision = record.diskRevision;
      const snapshot = await this.#adapter.read(path);
      if (this.#records.get(id) !== record || record.path !== path) throw new Error(`Document changed while checking its disk revision: ${path}`);
      if (record.writing || record.diskRevision !== revision) continue;
      return snapshot.revision !== record.diskRevision;
    }
  }

  async reloadExternalWithinBarrier(token: PathBarrierToken, id: string): Promise<void> {
    const { state, record } = this.#owned(token, id);
    while (record.writing) await record.writing;
    state.captures.delete(id);
    await this.#reloadFromDisk(record, "Document path changed while reloading: ");
  }

  remapPrefixAfterExternalRename(oldPrefix: string, newPrefix: string): DocumentRename[] {
    const moves = this.#recordsUnder(oldPrefix).map((record): [DocumentRecord, string] => [record, remapUnder(record.path, oldPrefix, newPrefix)]);
    this.#checkTargets(moves);
    const renames = moves.map(([record, newPath]) => ({ id: record.id, oldPath: record.path, newPath }));
    this.#movePaths(moves);
    for (const [record] of moves) if (record.persistence.kind === "dirty") this.#schedule(record, 0);
    return renames;
  }

  discardPrefix(prefix: string): void {
    const records = this.#recordsUnder(prefix);
    for (const record of records) {
      this.#clearTimer(record);
      record.persistedVersion = record.localVersion;
      record.persistence = { kind: "clean" };
      this.#failures.delete(record.id);
      this.#rejectWaiters(record, new Error(`Unsaved changes were discarded: ${record.path}`));
    }
    if (records.length > 0) this.#emit(records.map((record) => record.id));
  }

  #takeBarrier(record: DocumentRecord): BarrierHandle {
    this.#clearTimer(record);
    return record.barriers.take(() => {
      if (this.#records.get(record.id) !== record) return;
      // A flush that found the document paused recorded a failure only because of the pause.
      const persistence = record.persistence;
      if (persistence.kind === "error" && this.#pausedErrors.has(persistence.error)) record.persistence = { kind: "dirty" };
      if (record.persistence.kind === "dirty") this.#schedule(record, 0);
    });
  }

  #capture(record: DocumentRecord): Capture | null {
    if (!hasUnsaved(record)) return null;
    const version = record.localVersion;
    return { version, text: this.#encodeOrFail(record, version) };
  }

  #captureFor(record: DocumentRecord): string | undefined {
    for (const state of this.#external.values()) {
      const capture = state.captures.get(record.id);
      if (capture && capture.version === record.localVersion) return capture.text;
    }
    try {
      return this.#codec.encode({ body: record.body, metadata: withoutFilePath(record.metadata), context: record.codecContext });
    } catch {
      return undefined;
    }
  }

  async #writeCapture(record: DocumentRecord, capture: Capture | null): Promise<void> {
    if (!capture) return;
    while (record.writing) await record.writing;
    if (capture.version <= record.persistedVersion) return;
    await this.#write(record, capture.version, capture.text);
  }

  #externalState(token: PathBarrierToken): ExternalBarrier {
    const state = this.#external.get(token);
    if (!state) throw new Error(`Path barrier is not active: ${token.prefix}`);
    return state;
  }

  #owned(token: PathBarrierToken, id: string): { state: ExternalBarrier; record: DocumentRecord } {
    const state = this.#external.get(token);
    const record = this.#records.get(id);
    if (!state || !state.handles.has(id) || !record) throw new Error(`Document is not owned by this path barrier: ${id}`);
    return { state, record };
  }

  #pausedDocumentIds(): Set<string> {
    const ids = new Set<string>();
    for (const state of this.#external.values()) for (const id of state.handles.keys()) ids.add(id);
    return ids;
  }

  #recordsUnder(prefix: string): DocumentRecord[] {
    return [...this.#records.values()].filter((record) => isSameOrUnder(record.path, prefix));
  }

  #checkTargets(moves: readonly [DocumentRecord, string][]): void {
    const moving = new Set(moves.map(([record]) => record.id));
    const targets = new Set<string>();
    for (const [, target] of moves) {
      if (targets.has(target)) throw new DocumentPathCollisionError(target);
      targets.add(target);
      const holder = this.#idsByPath.get(target);
      if ((holder !== undefined && !moving.has(holder)) || this.#pendingCreates.has(target)) throw new DocumentPathCollisionError(target);
    }
  }

  #movePaths(moves: readonly [DocumentRecord, string][]): void {
    for (const [record] of moves) if (this.#idsByPath.get(record.path) === record.id) this.#idsByPath.delete(record.path);
    for (const [record, newPath] of moves) {
      record.path = newPath;
      record.name = documentName(newPath);
      record.metadata = { ...record.metadata, filePath: newPath };
      this.#idsByPath.set(newPath, record.id);
      const failure = this.#failures.get(record.id);
      if (failure) failure.path = newPath;
    }
    if (moves.length > 0) this.#emit(moves.map(([record]) => record.id));
  }

  // ---- cache

  pruneCleanCache(keepPaths: Iterable<string>, maxDocuments = DEFAULT_MAX_CACHED_DOCUMENTS, maxBytes = DEFAULT_MAX_CACHED_BYTES): EvictedDocument[] {
    const keep = new Set(keepPaths);
    const candidates = [...this.#records.values()].filter(
      (record) =>
        !keep.has(record.path) && !this.#retains.has(record.id) && record.metadata.social === undefined &&
        record.persistence.kind === "clean" && !hasUnsaved(record) && !record.writing && record.timer === null &&
        !record.barriers.held && !this.#pendingLoads.has(record.path) && !this.#pendingCreates.has(record.path),
    );
    const evictedIds = selectEvictions(
      candidates.map((record) => ({ id: record.id, lastUse: record.lastUse, bodyLength: record.body.length })),
      maxDocuments,
      maxBytes,
    );
    const evicted = evictedIds.map((id) => this.#records.get(id)!);
    for (const record of evicted) this.#drop(record);
    if (evicted.length > 0) this.#emit(evictedIds);
    return evicted.map((record) => ({ id: record.id, path: record.path, diskRevision: record.diskRevision }));
  }

  restoreEvictedMutationRevision(id: string, revision: string): void {
    const record = this.#require(id);
    if (hasUnsaved(record) || record.writing) throw new Error(`Cannot restore an evicted revision after document mutations: ${record.path}`);
    record.diskRevision = revision;
  }

  captureRecoveryContents(id: string): string {
    const record = this.#require(id);
    const metadata = withoutFilePath(record.metadata);
    try {
      return this.#codec.encode({ body: record.body, metadata, context: record.codecContext });
    } catch {
      return this.#codec.encodeRecovery({ body: record.body, metadata });
    }
  }

  // ---- helpers

  #require(id: string): DocumentRecord {
    const record = this.#records.get(id);
    if (!record) throw new Error(`Unknown document: ${id}`);
    return record;
  }

  #touch(record: DocumentRecord): void {
    this.#useCounter += 1;
    record.lastUse = this.#useCounter;
  }

  #snapshot(record: DocumentRecord, copyMetadata: boolean): DocumentSnapshot {
    return {
      id: record.id,
      path: record.path,
      name: record.name,
      body: record.body,
      metadata: copyMetadata ? structuredClone(record.metadata) : record.metadata,
      localVersion: record.localVersion,
      persistedVersion: record.persistedVersion,
      diskRevision: record.diskRevision,
      persistence: record.persistence,
    };
  }

  #emit(ids: readonly string[]): void {
    const documentIds = [...new Set(ids)];
    for (const listener of [...this.#listeners]) {
      try {
        listener({ documentIds });
      } catch (error) {
        console.error("Document store listener failed:", error);
      }
    }
  }
}
