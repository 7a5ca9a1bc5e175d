// Why a reply could not be saved into its document.

export class AiMessageResultError extends Error {
  override name = "AiMessageResultError";

  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const TEXTS = {
  invalid_source: "Choose a saved reply from a document-owned conversation.",
  empty_result: "This reply has no text to save.",
  pending_result: "Wait until this reply stops changing before saving it.",
  invalid_kind: "Choose a supported result type.",
  design_unavailable: "Saving a design artifact is unavailable in this workspace.",
  source_changed: "The source reply changed. Reopen its conversation and select the current reply before saving.",
  source_unavailable: "This workspace cannot verify the source conversation before saving.",
  source_owner_changed: "The source conversation no longer belongs to this document. Reopen it before saving.",
  conversation_owner: "A conversation cannot receive another conversation's saved results.",
  source_unsaved: "Resolve the source conversation's pending save or conflict before saving this reply.",
  source_unreadable: "The source conversation cannot be read safely.",
  id_collision: "Could not allocate a unique result ID.",
} as const;

export function refuse(code: keyof typeof TEXTS, message?: string): AiMessageResultError {
  return new AiMessageResultError(code === "conversation_owner" ? "source_owner_changed" : code, message ?? TEXTS[code]);
}
