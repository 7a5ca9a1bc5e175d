// AI-started image and narration jobs, and creations an AI chat saves, may
// only write beside the document that owns the saved chat they come from.
import { aiSourceRecord, type AiSource } from "../../model/documents";
import { NativeClientError } from "../../platform/native";
import type { DocumentStore } from "../documentStore";

/** The owner of an AI chat turn, as the page sends it with each run. */
export interface ChatRunOwner {
  ownerDocumentId: string;
  documentId: string;
  conversationId: string;
  ownerPath: string;
  conversationPath: string;
}

type Documents = Pick<DocumentStore, "get">;

const OWNER_KEYS = ["ownerDocumentId", "documentId", "conversationId", "ownerPath", "conversationPath"] as const;

/** The chat turn's owner, when the call came from a saved chat with a complete one. */
export function chatOwner(owner: Record<string, unknown> | undefined): ChatRunOwner | undefined {
  if (!owner || !OWNER_KEYS.every((key) => typeof owner[key] === "string")) return undefined;
  return Object.fromEntries(OWNER_KEYS.map((key) => [key, owner[key]])) as unknown as ChatRunOwner;
}

/** The chat's owner is the target: by the path the run captured and by the loaded owner document. */
function ownsTarget(documents: Documents, owner: ChatRunOwner, targetPath: string): boolean {
  return owner.ownerPath === targetPath && documents.get(owner.ownerDocumentId)?.path === targetPath && documents.get(owner.documentId) !== undefined;
}

export function checkImageJobOwner(documents: Documents, owner: ChatRunOwner | undefined, targetPath: string): void {
  if (!owner) throw new NativeClientError("unsupported", "Image generation requires a saved Velmar AI chat. Image reading and Canvas inspection remain available.");
  if (!ownsTarget(documents, owner, targetPath)) throw new NativeClientError("path_not_authorized", "Generate artwork beside the document that owns this chat.");
}

export function checkNarrationJobOwner(documents: Documents, owner: ChatRunOwner | undefined, targetPath: string): void {
  if (!owner || !ownsTarget(documents, owner, targetPath)) {
    throw new NativeClientError("path_not_authorized", "Generate narration for the document that owns this saved Velmar chat.");
  }
}

/** The reply a chat request is writing, and its conversation's title. */
export interface ChatReply {
  messageId: string;
  title: string;
}

/** The reply of a chat request the run manager still knows, by its id and owner. */
export type ChatReplyLookup = (requestId: string, owner: Record<string, unknown>) => ChatReply | undefined;

export const SOURCE_REQUEST_UNAVAILABLE = "The source AI request is unavailable.";
export const SAVE_BESIDE_OWNER = "Save creations beside the document that owns this chat.";

/**
 * What a creation saved for a tool call records of the chat behind it: nothing
 * for an outside client; for a chat, its reply, once the request is known to
 * still exist and to belong to the creation's owner.
 */
export function creationSource(
  documents: Documents, reply: ChatReplyLookup, origin: { requestId: string; owner: Record<string, unknown> } | undefined, targetPath: string,
): AiSource | undefined {
  if (!origin) return undefined;
  const owner = chatOwner(origin.owner);
  const found = owner ? reply(origin.requestId, origin.owner) : undefined;
  if (!owner || !found) throw new NativeClientError("cancelled", SOURCE_REQUEST_UNAVAILABLE);
  if (!ownsTarget(documents, owner, targetPath)) throw new NativeClientError("path_not_authorized", SAVE_BESIDE_OWNER);
  return aiSourceRecord({ ...owner, messageId: found.messageId, title: found.title });
}
