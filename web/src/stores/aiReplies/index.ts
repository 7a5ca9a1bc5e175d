export { aiReplySaver, type AiReplySaver, type ReplyResultKind, type ReplySaverWorkspace, type ReplySource, type ReplyToSave, type SavedReply, type SaverDocument, type DesignInput } from "./replySaver";
export { AiMessageResultError } from "./errors";
export { savedReplyText } from "./savedText";
