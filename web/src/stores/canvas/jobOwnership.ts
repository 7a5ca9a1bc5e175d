// AI-started image and narration jobs may only write beside the document
// that owns the saved chat they come from.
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
