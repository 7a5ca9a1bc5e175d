// Whether a loaded document is itself a conversation: by its place, its
// marker or its frame. A conversation never owns conversations or results.
import { isConversationPath } from "../../model/documents";
import { HEADER_START } from "../../model/conversations";
import type { DocumentStore } from "../documentStore";

export function isConversationDocument(documents: DocumentStore, id: string): boolean {
  const snapshot = documents.get(id);
  if (!snapshot) return false;
  const source = documents.getCodecContext(id)?.source;
  const marked = source?.kind === "valid" && Object.hasOwn(source.rawMetadata, "velmarConversation");
  return isConversationPath(snapshot.path) || marked || snapshot.body.startsWith(HEADER_START);
}
