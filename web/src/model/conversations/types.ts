// A saved AI chat about a document, as the page edits it.

export const CONVERSATION_PROVIDERS = ["openai", "anthropic", "gemini", "xai"] as const;
export type ConversationProvider = (typeof CONVERSATION_PROVIDERS)[number];

export const CONVERSATION_EFFORTS = ["auto", "none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra"] as const;
export type ConversationEffort = (typeof CONVERSATION_EFFORTS)[number];

export const MESSAGE_ROLES = ["user", "assistant", "system"] as const;
export type MessageRole = (typeof MESSAGE_ROLES)[number];

export const MESSAGE_STATUSES = ["pending", "completed", "failed", "interrupted"] as const;
export type MessageStatus = (typeof MESSAGE_STATUSES)[number];

export interface MessageImage {
  id: string;
  name: string;
}

export interface ConversationMessage {
  id: string;
  role: MessageRole;
  createdAt: string;
  status?: MessageStatus;
  error?: string;
  images?: MessageImage[];
  provider?: ConversationProvider;
  model?: string;
  effort?: ConversationEffort;
  content: string;
  /** Fields this version does not know are carried along as they are. */
  [extra: string]: unknown;
}

export interface Conversation {
  id: string;
  title: string;
  draft: string;
  archived: boolean;
  createdAt: string;
  updatedAt: string;
  provider?: ConversationProvider;
  model?: string;
  effort?: ConversationEffort;
  messages: ConversationMessage[];
  /** Set on a chat started by delegation: its parent and what it was given. */
  delegation?: unknown;
  /** The chats delegated from this one, as `{id, path}` references. */
  delegatedChildren?: unknown;
}

export type ParsedConversation =
  | { readonly: false; conversation: Conversation }
  | { readonly: true; error: string };
