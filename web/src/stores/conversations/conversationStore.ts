// Lists, creates, opens and changes a document's AI conversations. Each
// conversation is a document of the document store, so it is saved,
// reloaded and kept in conflict like any other; this store keeps its frame
// valid, the owner's index of conversations, the composer's draft batches
// and the decoded handles.
import { isLowerUuidV4, conflictCopyPath } from "../../model/documents";
import { splitFrontMatter } from "../../model/documents/split";
import {
  INVALID_ID,
  MAX_CONVERSATIONS_PER_DOCUMENT,
  MAX_REPLY_CAPACITY_BYTES,
  parseConversation,
  serializeConversation,
  utf8Length,
  type Conversation,
  type ConversationEffort,
  type ConversationProvider,
} from "../../model/conversations";
import type { DocumentStore } from "../documentStore";
import { isConversationDocument } from "./conversationDocument";
import { DraftQueue } from "./drafts";
import * as text from "./errors";
import { ConversationConflictError } from "./errors";
import { HandleCache, type ConversationHandle } from "./handleCache";
import { KeyedChain } from "./keyedChain";
import type { ConversationDirectoryListing, ConversationStorage } from "./storage";

export interface ConversationRef {
  ownerDocumentId: string;
  documentId: string;
}

export interface ConversationListEntry {
  id: string;
  path: string;
  title: string;
  archived: boolean;
  readonly: boolean;
  missing?: boolean;
  /** Found in the folder but not in the owner's index. */
  recoverable?: boolean;
  error?: string;
}

export interface CreateOptions {
  draft?: string;
  provider?: ConversationProvider;
  model?: string;
  effort?: ConversationEffort;
}

export interface ConversationStoreOptions {
  now?: () => Date;
  newId?: () => string;
}

export const MAX_SUMMARIES = 500;
const MAX_CONFLICT_ATTEMPTS = 100;

interface Summary {
  revision: string | undefined;
  localVersion: number;
  entry: ConversationListEntry;
}

function relativePath(id: string): string {
  return `Conversations/${id}.md`;
}

function errorCode(error: unknown): string | undefined {
  return typeof error === "object" && error !== null ? ((error as { code?: unknown }).code as string | undefined) : undefined;
}

export class ConversationStore {
  readonly #documents: DocumentStore;
  readonly #storage: ConversationStorage;
  readonly #now: () => Date;
  readonly #newId: () => string;
  readonly #handles = new HandleCache();
  readonly #summaries = new Map<string, Summary>();
  readonly #owners = new Map<string, string>();
  readonly #changes = new KeyedChain();
  readonly #creations = new KeyedChain();
  readonly #drafts: DraftQueue;
  readonly #listeners = new Set<() => void>();

  constructor(documents: DocumentStore, storage: ConversationStorage, options: ConversationStoreOptions = {}) {
    this.#documents = documents;
    this.#storage = storage;
    this.#now = options.now ?? (() => new Date());
    this.#newId = options.newId ?? (() => crypto.randomUUID());
    this.#drafts = new DraftQueue(
      (documentId, draft) => this.#saveDraft(documentId, draft),
      (documentId) => {
        const owner = this.#owners.get(documentId);
        const releases = [this.#documents.retain(documentId), ...(owner ? [this.#documents.retain(owner)] : [])];
        return () => releases.forEach((release) => release());
      },
    );
  }

  subscribe(listener: () => void): () => void {
    this.#listeners.add(listener);
    const unsubscribe = this.#documents.subscribe(listener);
    return () => {
      this.#listeners.delete(listener);
      unsubscribe();
    };
  }

  // ---- lookups

  resolveOwnerPath(ref: ConversationRef): string {
    const owner = this.#documents.get(ref.ownerDocumentId);
    if (!owner) throw new Error(text.OWNER_NOT_LOADED);
    return owner.path;
  }

  retain(ref: ConversationRef): () => void {
    const releases = [this.#documents.retain(ref.ownerDocumentId), this.#documents.retain(ref.documentId)];
    return () => releases.forEach((release) => release());
  }

  /** The handle as the conversation's document stands now. */
  current(ref: ConversationRef): ConversationHandle {
    const snapshot = this.#documents.get(ref.documentId);
    if (!snapshot) throw new Error(text.CONVERSATION_NOT_LOADED);
    this.#owners.set(ref.documentId, ref.ownerDocumentId);
    return this.#handles.handle(ref.documentId, ref.ownerDocumentId, snapshot.path, snapshot.localVersion, this.#documents.captureRecoveryContents(ref.documentId));
  }

  /** The conversation as its document stands now, for callers that need its contents: an unreadable one fails with its reason. */
  conversation(ref: ConversationRef): Conversation {
    const handle = this.current(ref);
    if (handle.readonly || !handle.conversation) throw new Error(handle.error ?? text.UNREADABLE);
    return handle.conversation;
  }

  // ---- the owner

  /** Loads and checks the document that owns conversations; its id. */
  async owner(path: string): Promise<string> {
    if (!/\.(md|markdown)$/i.test(path)) throw new Error(text.NOT_MARKDOWN_OWNER);
    const id = await this.#documents.load(path, "refresh-if-clean");
    const snapshot = this.#documents.get(id)!;
    const source = this.#documents.getCodecContext(id)?.source;
    if (isConversationDocument(this.#documents, id)) throw new Error(text.CONVERSATION_OWNS_CONVERSATION);
    if (source?.kind === "malformed") throw new Error(text.OWNER_FRONT_MATTER_BROKEN);
    if (source && Object.hasOwn(source.rawMetadata, "conversations") && snapshot.metadata.conversations === undefined) {
      throw new Error(text.OWNER_INDEX_MALFORMED);
    }
    return id;
  }

  // ---- listing

  async list(ownerPath: string): Promise<ConversationListEntry[]> {
    const ownerId = await this.owner(ownerPath);
    let listing: ConversationDirectoryListing | null = null;
    let folderError: string | undefined;
    try {
      listing = await this.#storage.directory(ownerPath, false);
    } catch (error) {
      folderError = error instanceof Error ? error.message : String(error);
    }
    const directory = listing?.directory ?? null;
    const present = new Set(listing?.paths ?? []);
    const indexed = this.#documents.get(ownerId)!.metadata.conversations ?? [];
    const refs: { id: string; recoverable: boolean }[] = indexed.map((ref) => ({ id: ref.id, recoverable: false }));
    const known = new Set(refs.map((ref) => ref.id));
    for (const path of listing?.paths ?? []) {
      const id = /\/Conversations\/([^/]+)\.md$/.exec(path)?.[1];
      if (id && isLowerUuidV4(id) && !known.has(id)) {
        known.add(id);
        refs.push({ id, recoverable: true });
      }
    }
    const entries: ConversationListEntry[] = [];
    for (const [index, ref] of refs.entries()) {
      const relative = relativePath(ref.id);
      const path = directory === null ? relative : `${directory}/${relative}`;
      const base = { id: ref.id, path, title: ref.id, archived: false, ...(ref.recoverable ? { recoverable: true } : {}) };
      if (index >= MAX_CONVERSATIONS_PER_DOCUMENT) {
        entries.push({ ...base, readonly: true, error: text.LISTING_CAPPED });
      } else if (!present.has(path)) {
        entries.push({ ...base, readonly: true, missing: true, error: folderError ?? text.FILE_MISSING_FROM_FOLDER });
      } else {
        entries.push(await this.#summary(base, listing?.revisions?.[path]));
      }
    }
    this.#emit();
    return entries;
  }

  async #summary(base: Omit<ConversationListEntry, "readonly">, revision: string | undefined): Promise<ConversationListEntry> {
    const cached = this.#summaries.get(base.path);
    const loadedId = this.#documents.findIdByPath(base.path);
    const loaded = loadedId === undefined ? undefined : this.#documents.get(loadedId);
    if (cached && revision !== undefined && cached.revision === revision && (!loaded || loaded.localVersion === cached.localVersion)) {
      // What the file said; where the entry came from is this listing's.
      const { title, archived, readonly, error } = cached.entry;
      return { ...base, title, archived, readonly, ...(error !== undefined ? { error } : {}) };
    }
    let entry: ConversationListEntry;
    let localVersion = 0;
    try {
      const id = await this.#documents.load(base.path, "refresh-if-clean");
      localVersion = this.#documents.get(id)!.localVersion;
      const parsed = parseConversation(this.#documents.captureRecoveryContents(id));
      if (parsed.readonly) entry = { ...base, readonly: true, error: parsed.error };
      else if (parsed.conversation.id !== base.id) entry = { ...base, readonly: true, error: text.IDENTITY_MISMATCH };
      else entry = { ...base, title: parsed.conversation.title, archived: parsed.conversation.archived, readonly: false };
    } catch (error) {
      entry = { ...base, readonly: true, error: error instanceof Error ? error.message : String(error) };
    }
    this.#summaries.delete(base.path);
    this.#summaries.set(base.path, { revision, localVersion, entry });
    if (this.#summaries.size > MAX_SUMMARIES) this.#summaries.delete(this.#summaries.keys().next().value!);
    return entry;
  }

  // ---- creating and opening

  create(ownerPath: string, title = "New chat", options: CreateOptions = {}): Promise<ConversationHandle> {
    return this.#creations.run(ownerPath, async () => {
      const ownerId = await this.owner(ownerPath);
      await this.#documents.flush(ownerId);
      if ((await this.list(ownerPath)).length >= MAX_CONVERSATIONS_PER_DOCUMENT) throw new Error(text.TOO_MANY_CONVERSATIONS);
      const listing = await this.#storage.directory(ownerPath, true);
      if (listing.directory === null) throw new Error(text.FOLDER_UNAVAILABLE);
      const now = this.#now().toISOString();
      const conversation: Conversation = {
        id: this.#newId(),
        title,
        draft: options.draft ?? "",
        archived: false,
        createdAt: now,
        updatedAt: now,
        ...(options.provider !== undefined ? { provider: options.provider } : {}),
        ...(options.model !== undefined ? { model: options.model } : {}),
        ...(options.effort !== undefined ? { effort: options.effort } : {}),
        messages: [],
      };
      const path = `${listing.directory}/${relativePath(conversation.id)}`;
      const documentId = await this.#documents.create(path, serializeConversation(conversation));
      await this.#index(ownerId, conversation.id);
      return this.current({ ownerDocumentId: ownerId, documentId });
    });
  }

  async open(ownerPath: string, id: string): Promise<ConversationHandle> {
    if (!isLowerUuidV4(id)) throw new Error(INVALID_ID);
    const ownerId = await this.owner(ownerPath);
    const listing = await this.#storage.directory(ownerPath, false);
    if (listing.directory === null) throw new Error(text.FOLDER_MISSING);
    const path = `${listing.directory}/${relativePath(id)}`;
    if (!listing.paths.includes(path)) throw new Error(text.FILE_MISSING);
    const documentId = await this.#documents.load(path, "refresh-if-clean");
    const handle = this.current({ ownerDocumentId: ownerId, documentId });
    if (handle.conversation && handle.conversation.id !== id) throw new Error(text.IDENTITY_MISMATCH);
    const indexed = this.#documents.get(ownerId)!.metadata.conversations ?? [];
    if (!indexed.some((ref) => ref.id === id)) await this.#index(ownerId, id);
    return handle;
  }

  async #index(ownerId: string, id: string): Promise<void> {
    this.#documents.updateMetadata(ownerId, (metadata) => ({
      ...metadata,
      conversations: [...(metadata.conversations ?? []), { id, path: relativePath(id) }],
    }));
    await this.#documents.flush(ownerId);
  }

  // ---- changing

  /** Saves waiting drafts first, so a change never loses typed text. */
  async update(ref: ConversationRef, change: (conversation: Conversation) => Conversation | void): Promise<ConversationHandle> {
    await this.flushDrafts(ref.documentId);
    return this.updateNow(ref, change);
  }

  updateNow(ref: ConversationRef, change: (conversation: Conversation) => Conversation | void): Promise<ConversationHandle> {
    return this.#changes.run(ref.documentId, async () => {
      const handle = this.current(ref);
      if (handle.readonly || !handle.conversation) throw new Error(handle.error ?? text.READ_ONLY);
      const copy = structuredClone(handle.conversation) as Conversation;
      const next = change(copy) ?? copy;
      if (next.id !== handle.conversation.id) throw new Error(text.ID_CHANGED);
      next.updatedAt = this.#now().toISOString();
      const fileText = serializeConversation(next, this.#documents.captureRecoveryContents(ref.documentId));
      this.#documents.updateBody(ref.documentId, splitFrontMatter(fileText).body);
      await this.#save(ref.documentId);
      return this.current(ref);
    });
  }

  async #save(documentId: string): Promise<void> {
    try {
      await this.#documents.flush(documentId);
    } catch (error) {
      if (errorCode(error) !== "revision_conflict") throw error;
      throw new ConversationConflictError(await this.#keepConflictCopy(documentId), error);
    }
  }

  async #keepConflictCopy(documentId: string): Promise<string> {
    const snapshot = this.#documents.get(documentId)!;
    const contents = this.#documents.captureRecoveryContents(documentId);
    const time = this.#now();
    for (let attempt = 0; ; attempt += 1) {
      const path = conflictCopyPath(snapshot.path, time, attempt);
      try {
        await this.#storage.createExclusive(path, contents);
        return path;
      } catch (error) {
        if (errorCode(error) !== "already_exists" || attempt + 1 >= MAX_CONFLICT_ATTEMPTS) throw error;
      }
    }
  }

  /** Refuses a reply that would make the file too large to save. */
  assertReplyCapacity(ref: ConversationRef, conversation: Conversation): void {
    const fileText = serializeConversation(conversation, this.#documents.captureRecoveryContents(ref.documentId));
    if (utf8Length(fileText) > MAX_REPLY_CAPACITY_BYTES) throw new Error(text.REPLY_TOO_LARGE);
  }

  // ---- drafts

  queueDraft(ref: ConversationRef, draft: string): Promise<void> {
    this.#owners.set(ref.documentId, ref.ownerDocumentId);
    return this.#drafts.queue(ref.documentId, draft);
  }

  /** A draft of this conversation is waiting or being saved. */
  draftPending(documentId: string): boolean {
    return this.#drafts.pending(documentId);
  }

  flushDrafts(documentId?: string): Promise<void> {
    return this.#drafts.flush(documentId);
  }

  async #saveDraft(documentId: string, draft: string): Promise<void> {
    const ownerDocumentId = this.#owners.get(documentId);
    if (ownerDocumentId === undefined) throw new Error(text.CONVERSATION_NOT_LOADED);
    await this.updateNow({ ownerDocumentId, documentId }, (conversation) => {
      conversation.draft = draft;
    });
  }

  #emit(): void {
    for (const listener of this.#listeners) listener();
  }
}
