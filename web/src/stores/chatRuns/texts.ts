// What the chat says when a message cannot be sent or a reply ends early.

export const WRITE_FIRST = "Write a message before sending.";
export const INVALID_IMAGES = "Invalid image attachments.";
export const CODING_NEEDS_CODEX = "Select a coding project and use Codex for the coding profile.";
export const NOT_READY = "Install and sign in to the selected provider CLI, then enable AI control.";
export const CONVERSATION_BUSY = "Wait for the current reply or stop it before sending another message in this conversation.";
export const QUEUE_FULL = "The AI waiting queue is full. Wait for a reply or stop a queued request.";
export const NOT_EDITABLE = "Create or open an editable conversation on a saved document first.";
export const CONVERSATION_CHANGED = "The conversation changed. Continue only its latest unfinished reply.";
export const TOO_LONG = "This message is too long. Shorten it before sending.";
export const REPLY_TOO_LARGE = "The AI reply exceeded the 1 MiB response limit.";
export const STREAM_TOO_LARGE = "The streamed reply exceeded the 1 MiB response limit.";
export const STOPPED =
  "Stopped. Some app actions may already have completed; inspect the workspace before retrying.";

export const LOGIN_FAILED = "The official sign-in window could not be opened.";
export const STATUS_FAILED = "Installed clients could not be checked.";
export const ENABLE_FAILED = "AI control could not be enabled.";

export const ACTIVITY = {
  saving: "Saving message…",
  waiting: "Waiting for an execution slot…",
  working: "Working…",
  stopping: "Stopping…",
  stoppingBeforeInference: "Stopping before inference…",
  completed: "Reply completed",
  interrupted: "Reply interrupted",
  failed: "Reply failed",
} as const;

const MAX_ERROR_CHARS = 1_000;

const CODE_TEXTS: Record<string, string> = {
  cancelled: "The AI request was cancelled.",
  busy: "The AI execution limit is occupied. Wait for another reply to finish.",
  access_denied: "Velmar could not access a resource needed for AI chat.",
  not_found: "A resource needed for AI chat is missing. Refresh the installed clients and try again.",
};
const LIMIT_TEXT = "The AI request exceeded its size or usage limit.";
const OTHER_TEXT = "The AI request failed. Try again or check the selected provider in Terminal.";

/** The text the chat shows for a failure of any shape. */
export function aiErrorText(error: unknown): string {
  if (typeof error === "string" && error.trim() !== "") return error.slice(0, MAX_ERROR_CHARS);
  const record = (typeof error === "object" && error !== null ? error : {}) as Record<string, unknown>;
  if (typeof record.message === "string" && record.message !== "") return record.message.slice(0, MAX_ERROR_CHARS);
  const code = record.code;
  if (code === "limit_reached") return typeof record.limit === "string" && record.limit !== "" ? record.limit : LIMIT_TEXT;
  return (typeof code === "string" && CODE_TEXTS[code]) || OTHER_TEXT;
}
