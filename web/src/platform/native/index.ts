export { nativeClient, NativeClient, RECENT_WRITE_MS, type WritePrecondition, type TextSnapshot, type TransferSnapshot, type WriteReceipt, type DirectoryNode, type EntryMoveResult, type GrantRole } from "./nativeClient";
export { asNativeError, NativeClientError, DEFAULT_ERROR_TEXTS } from "./nativeError";
export { lockedFilesClient } from "./lockedFilesClient";
export { AUTO_LOCK_CHOICES, PIN_MIN_DIGITS, PIN_MAX_DIGITS, isLockedPath, lockedName, plainName } from "./lockedNames";
export { entryNameProblem } from "./entryName";
export { voiceClient, asVoiceEvent, VOICE_EVENT, type VoiceClient, type VoiceEvent, type VoiceEventKind, type VoiceStatus } from "./voiceClient";
export {
  makeCodingWorkspaceClient, isCodingUnavailable, CODING_UNAVAILABLE,
  type CodingWorkspaceClient, type CodingOwner, type CodingStatus, type CodingRun, type CodingPreview, type CodingChange, type CodingReview, type CodingFileText, type ProjectCommand,
} from "./codingWorkspaceClient";
export { asFileTermHits, quickSearchClient, type FileTermHits, type QuickSearchClient } from "./quickSearchClient";
