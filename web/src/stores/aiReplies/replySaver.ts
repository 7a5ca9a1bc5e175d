// Keeps an assistant reply as a note, task, resource or design of the
// document that owns its conversation. Before writing, and again inside the
// write, it proves the reply still stands unchanged in a cleanly saved
// conversation of that document, so a reply that changed meanwhile is never
// saved under its old name.
import { aiSourceRecord, isConversationPath, isLowerUuidV4, type AiSource, type Note, type Resource, type Task } from "../../model/documents";
import { parseConversation, type MessageStatus } from "../../model/conversations";
import type { DocumentData } from "../activation";
import type { DocumentStore } from "../documentStore";
import { isConversationDocument } from "../conversations";
import { refuse } from "./errors";
import { savedReplyText } from "./savedText";

export type ReplyResultKind = "note" | "task" | "resource" | "design";
const KINDS: readonly ReplyResultKind[] = ["note", "task", "resource", "design"];
const MAX_ID_DRAWS = 100;

export interface ReplySource {
  ownerPath: string;
  conversationPath: string;
  conversationId: string;
  messageId: string;
  title: string;
  ownerDocumentId?: string;
  documentId?: string;
}

export interface ReplyToSave {
  source: ReplySource;
  content: string;
  status?: MessageStatus;
}

export interface SaverDocument {
  path: string;
  version: string;
  body: string;
  metadata: DocumentData;
}

export interface DesignInput {
  ownerPath: string;
  title: string;
  body: string;
  content: string;
  source: AiSource;
}

export interface ReplySaverWorkspace {
  readDocument(path: string): Promise<SaverDocument>;
  mutateDocument(path: string, version: string, change: (doc: SaverDocument) => { body?: string; metadata: DocumentData }): Promise<SaverDocument>;
  createDesignArtifact?(input: DesignInput, recheck: () => void): Promise<{ id: string; path: string }>;
  /** The conversation file's text; used only without a document store. */
  readConversation?(path: string): Promise<string>;
}

export interface ReplySaverOptions {
  repository?: DocumentStore;
  now?: () => number;
  idFactory?: () => string;
}

export interface SavedReply {
  kind: ReplyResultKind;
  ownerPath: string;
  id: string;
  source: AiSource;
  path?: string;
}

const isAbsoluteClean = (path: unknown): path is string =>
  typeof path === "string" &&
  path.startsWith("/") &&
  !path.includes("\\") &&
  // eslint-disable-next-line no-control-regex
  !/[\u0000-\u001f\u007f]/.test(path) &&
  path.split("/").every((segment) => segment !== "." && segment !== "..");

function checkShape(reply: ReplyToSave): ReplyToSave {
  const copy = structuredClone(reply);
  const s = copy?.source;
  const valid =
    typeof s === "object" && s !== null &&
    isAbsoluteClean(s.ownerPath) && /\.(md|markdown)$/i.test(s.ownerPath) &&
    isAbsoluteClean(s.conversationPath) &&
    isLowerUuidV4(s.conversationId) &&
    typeof s.messageId === "string" && s.messageId !== "" &&
    typeof s.title === "string";
  if (!valid) throw refuse("invalid_source");
  if (typeof copy.content !== "string" || copy.content.trim() === "") throw refuse("empty_result");
  if (copy.status === "pending") throw refuse("pending_result");
  return copy;
}

const withoutExtension = (path: string) => path.replace(/\.(md|markdown)$/i, "");

/** What step 6 saw of the conversation, held against the moment of writing. */
interface Seen {
  ownerId?: string;
  conversationId?: string;
  localVersion?: number;
  diskRevision?: string;
}

export function aiReplySaver(workspace: ReplySaverWorkspace, options: ReplySaverOptions = {}) {
  const repository = options.repository;
  const now = options.now ?? Date.now;
  const idFactory = options.idFactory ?? (() => crypto.randomUUID());

  function findDocument(id: string | undefined, path: string): string | undefined {
    if (!repository) return undefined;
    if (id !== undefined) {
      if (!repository.get(id)) throw refuse("source_changed");
      return id;
    }
    return repository.findIdByPath(path);
  }

  function checkOwnership(owner: SaverDocument, source: ReplySource): void {
    const relative = `Conversations/${source.conversationId}.md`;
    const indexed = (owner.metadata.conversations ?? []).some((ref) => ref.id === source.conversationId && ref.path === relative);
    if (
      owner.path !== source.ownerPath ||
      isConversationPath(owner.path) ||
      source.conversationPath !== `${withoutExtension(owner.path)}/${relative}` ||
      !indexed
    ) {
      throw refuse("source_owner_changed");
    }
  }

  function conversationState(source: ReplySource, seen: Seen | null): { text: string; seen: Seen } {
    const id = repository!.findIdByPath(source.conversationPath);
    if (id === undefined) throw refuse("source_changed");
    const snapshot = repository!.get(id)!;
    if (seen && (seen.conversationId !== id || seen.localVersion !== snapshot.localVersion || seen.diskRevision !== snapshot.diskRevision)) {
      throw refuse("source_changed");
    }
    if (snapshot.persistence.kind !== "clean") throw refuse("source_unsaved");
    return { text: repository!.captureRecoveryContents(id), seen: { conversationId: id, localVersion: snapshot.localVersion, diskRevision: snapshot.diskRevision } };
  }

  function checkReply(fileText: string, reply: ReplyToSave): void {
    const parsed = parseConversation(fileText);
    if (parsed.readonly) throw refuse("source_unreadable", parsed.error || undefined);
    if (parsed.conversation.id !== reply.source.conversationId) throw refuse("source_changed");
    const message = parsed.conversation.messages.find((m) => m.id === reply.source.messageId);
    if (!message || message.role !== "assistant" || message.content !== reply.content || (message.status ?? "completed") !== (reply.status ?? "completed")) {
      throw refuse("source_changed");
    }
    if (message.status === "pending") throw refuse("pending_result");
  }

  function uniqueId(taken: readonly { id: string }[]): string {
    const used = new Set(taken.map((item) => item.id));
    for (let i = 0; i < MAX_ID_DRAWS; i += 1) {
      const id = idFactory();
      if (!used.has(id)) return id;
    }
    throw refuse("id_collision");
  }

  async function save(kind: ReplyResultKind, given: ReplyToSave): Promise<SavedReply> {
    const reply = checkShape(given);
    if (!KINDS.includes(kind)) throw refuse("invalid_kind");
    if (kind === "design" && !workspace.createDesignArtifact) throw refuse("design_unavailable");
    const source = reply.source;
    const releases: (() => void)[] = [];
    try {
      let seen: Seen | null = null;
      if (repository) {
        const ownerId = findDocument(source.ownerDocumentId, source.ownerPath);
        const conversationId = findDocument(source.documentId, source.conversationPath);
        for (const id of [ownerId, conversationId]) if (id !== undefined) releases.push(repository.retain(id));
        if (ownerId !== undefined) source.ownerPath = repository.get(ownerId)!.path;
        if (conversationId !== undefined) source.conversationPath = repository.get(conversationId)!.path;
      }
      const owner = await workspace.readDocument(source.ownerPath);
      let fileText: string;
      if (repository) {
        const loadedId = await repository.load(source.conversationPath, "cache-first");
        releases.push(repository.retain(loadedId));
        checkOwnership(owner, source);
        if (source.documentId !== undefined && source.documentId !== loadedId) throw refuse("source_changed");
        const ownerId = repository.findIdByPath(owner.path);
        if (ownerId !== undefined && isConversationDocument(repository, ownerId)) throw refuse("conversation_owner");
        const state = conversationState(source, null);
        fileText = state.text;
        seen = { ...state.seen, ownerId };
      } else if (workspace.readConversation) {
        fileText = await workspace.readConversation(source.conversationPath);
        checkOwnership(owner, source);
      } else {
        throw refuse("source_unavailable");
      }
      checkReply(fileText, reply);

      const record = aiSourceRecord(source);
      const recheck = (current: SaverDocument) => {
        checkOwnership(current, source);
        if (repository) {
          if (repository.findIdByPath(source.ownerPath) !== seen!.ownerId) throw refuse("source_changed");
          checkReply(conversationState(source, seen).text, reply);
        }
      };
      const text = savedReplyText(reply.content, record);
      // The design operation writes files of its own, not the owner, so its recheck reads the owner as it stands then.
      const currentOwner = (id: string | undefined): SaverDocument | undefined => {
        const doc = id === undefined ? undefined : repository?.get(id);
        return doc && { path: doc.path, version: owner.version, body: doc.body, metadata: doc.metadata };
      };

      if (kind === "design") {
        const design = await workspace.createDesignArtifact!(
          { ownerPath: source.ownerPath, title: source.title || "AI design", body: text, content: reply.content, source: record },
          () => recheck(currentOwner(seen?.ownerId) ?? owner),
        );
        return { kind, ownerPath: source.ownerPath, id: design.id, path: design.path, source: record };
      }
      let newId = "";
      await workspace.mutateDocument(source.ownerPath, owner.version, (current) => {
        recheck(current);
        const metadata = { ...current.metadata };
        const createdAt = new Date(now());
        if (kind === "task") {
          newId = uniqueId(metadata.tasks);
          const task: Task = { id: newId, content: text, completed: false, createdAt, aiSource: record };
          metadata.tasks = [...metadata.tasks, task];
        } else {
          const noteId = uniqueId(metadata.notes);
          const note: Note = { id: noteId, title: text, content: "", createdAt, aiSource: record };
          metadata.notes = [...metadata.notes, note];
          newId = noteId;
          if (kind === "resource") {
            newId = uniqueId(metadata.resources);
            const resource: Resource = {
              id: newId, type: "file", title: source.title || "Conversation result", url: source.conversationPath, createdAt, noteId, aiSource: record,
            };
            metadata.resources = [...metadata.resources, resource];
          }
        }
        return { metadata };
      });
      return { kind, ownerPath: source.ownerPath, id: newId, source: record };
    } finally {
      for (const release of releases) release();
    }
  }

  return { save };
}

export type AiReplySaver = ReturnType<typeof aiReplySaver>;
