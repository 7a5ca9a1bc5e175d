export { documentCodec, decode, encode, encodeRecovery, type EncodeInput } from "./codec";
export { FrontMatterMutationError, InvalidCloudMetadataError, UnsupportedCloudEnvelopeError } from "./errors";
export { addConflictCopyToTree, conflictCopyPath, reserveConflictCopy } from "./conflictCopy";
export { isConversationFile, isConversationPath } from "./conversation";
export { hasMetadata } from "./serialize";
export { canonicalJson } from "./canonical";
export { isLowerUuidV4 } from "./uuid";
export * from "./socialPlatforms";
export * from "./types";
