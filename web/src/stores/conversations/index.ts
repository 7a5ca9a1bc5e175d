export {
  ConversationStore,
  MAX_SUMMARIES,
  type ConversationListEntry,
  type ConversationRef,
  type ConversationStoreOptions,
  type CreateOptions,
} from "./conversationStore";
export { isConversationDocument } from "./conversationDocument";
export { ConversationConflictError } from "./errors";
export * as conversationTexts from "./errors";
export { DRAFT_MAX_WAIT_MS, DRAFT_QUIET_MS } from "./drafts";
export { MAX_CACHED_CONVERSATIONS, MAX_CACHED_CONVERSATION_BYTES, type ConversationHandle } from "./handleCache";
export { nativeConversationStorage, type ConversationDirectoryListing, type ConversationStorage } from "./storage";
