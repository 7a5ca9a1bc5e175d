export * from "./types";
export * from "./limits";
export {
  parseConversation,
  serializeConversation,
  HEADER_START,
  TOO_LARGE,
  MARKER_MALFORMED,
  UNSUPPORTED_VERSION,
  EDITED_OUTSIDE,
  HAND_EDITS,
  INVALID_ID,
  IDENTITY_CHANGED,
} from "./format";
