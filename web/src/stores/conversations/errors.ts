// The texts the conversation store refuses with.

export const NOT_MARKDOWN_OWNER = "Choose a saved Markdown document to own this conversation.";
export const CONVERSATION_OWNS_CONVERSATION = "A conversation cannot own another conversation. Select its document first.";
export const OWNER_FRONT_MATTER_BROKEN = "The owner's front matter needs repair before adding a conversation.";
export const OWNER_INDEX_MALFORMED =
  "The owner's conversation index is malformed or from an unsupported version. It has been preserved.";
export const FILE_MISSING_FROM_FOLDER =
  "Conversation file is missing. Copy the owner together with its companion folder to restore it.";
export const LISTING_CAPPED = "Only the first 100 conversations are loaded in this panel. Open this Markdown file directly.";
export const IDENTITY_MISMATCH = "Conversation identity does not match its reference.";
export const TOO_MANY_CONVERSATIONS = "This document has 100 conversations. Choose another saved document for a new chat.";
export const FOLDER_UNAVAILABLE = "The managed companion folder is unavailable.";
export const FOLDER_MISSING = "The owner's managed companion folder is missing.";
export const FILE_MISSING = "This conversation file is missing.";
export const READ_ONLY = "This conversation is read-only.";
export const ID_CHANGED = "A conversation's stable ID cannot change.";
export const REPLY_TOO_LARGE =
  "This conversation is too large to save another full reply. Start a new chat on this document before sending; the existing history is preserved.";
export const OWNER_NOT_LOADED = "The conversation owner is no longer loaded. Reopen the conversation.";
export const CONVERSATION_NOT_LOADED = "This conversation is no longer loaded. Reopen it.";
export const UNREADABLE = "The conversation is unreadable.";

/** A save met a file changed on disk: both versions are kept. */
export class ConversationConflictError extends Error {
  override name = "ConversationConflictError";

  constructor(
    readonly recoveryPath: string,
    override readonly cause: unknown,
  ) {
    super(`This conversation changed outside Velmar. Both versions are preserved; your version is at ${recoveryPath}`);
  }
}
