// Decoded conversations by document and local version, bounded by count
// and size; a rebuilt handle reuses the message objects that did not change.
import { parseConversation, type Conversation, type ConversationMessage } from "../../model/conversations";

export interface ConversationHandle {
  /** The conversation file's document. */
  readonly documentId: string;
  readonly ownerDocumentId: string;
  readonly path: string;
  readonly conversation: Conversation | null;
  readonly readonly: boolean;
  readonly error: string | null;
}

export const MAX_CACHED_CONVERSATIONS = 8;
export const MAX_CACHED_CONVERSATION_BYTES = 16_777_216;

interface Entry {
  localVersion: number;
  text: string;
  handle: ConversationHandle;
}

function deepFreeze<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const field of Object.values(value)) deepFreeze(field);
  }
  return value;
}

function sameMessage(a: ConversationMessage, b: ConversationMessage): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export class HandleCache {
  readonly #entries = new Map<string, Entry>();

  /** The handle of `text` at `localVersion`, decoded again only when either changed. */
  handle(documentId: string, ownerDocumentId: string, path: string, localVersion: number, text: string): ConversationHandle {
    const cached = this.#entries.get(documentId);
    if (cached && cached.localVersion === localVersion && cached.text === text && cached.handle.ownerDocumentId === ownerDocumentId && cached.handle.path === path) {
      this.#entries.delete(documentId);
      this.#entries.set(documentId, cached);
      return cached.handle;
    }
    const parsed = parseConversation(text);
    let conversation: Conversation | null = null;
    if (!parsed.readonly) {
      const previous = cached?.handle.conversation?.messages ?? [];
      const messages = parsed.conversation.messages.map((message, i) => {
        const old = previous[i];
        return old && sameMessage(old, message) ? old : message;
      });
      conversation = { ...parsed.conversation, messages };
    }
    const handle = deepFreeze<ConversationHandle>({
      documentId,
      ownerDocumentId,
      path,
      conversation,
      readonly: parsed.readonly,
      error: parsed.readonly ? parsed.error : null,
    });
    this.#entries.delete(documentId);
    this.#entries.set(documentId, { localVersion, text, handle });
    this.#trim();
    return handle;
  }

  get(documentId: string): ConversationHandle | undefined {
    return this.#entries.get(documentId)?.handle;
  }

  delete(documentId: string): void {
    this.#entries.delete(documentId);
  }

  #trim(): void {
    let bytes = 0;
    for (const entry of this.#entries.values()) bytes += 2 * entry.text.length;
    for (const [id, entry] of this.#entries) {
      if (this.#entries.size <= MAX_CACHED_CONVERSATIONS && bytes <= MAX_CACHED_CONVERSATION_BYTES) break;
      if (this.#entries.size === 1) break;
      this.#entries.delete(id);
      bytes -= 2 * entry.text.length;
    }
  }
}
