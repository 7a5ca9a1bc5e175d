// One store and one coordinator per page: `new DocumentStore(nativeDocumentFileAdapter(nativeClient), documentCodec)`.
// The close guard uses `flushAll`, `getFailures`, `retryFailures` and `captureRecoveryContents`, and the
// write queue (`nativeQueuedTextWrites(nativeClient)`) for files that are not documents.
export { DocumentStore, DEFAULT_AUTOSAVE_MS, PAUSED_BEHIND_BARRIER, type DocumentStoreOptions } from "./documentStore";
export { OpenDocumentCoordinator, type CoordinatorState, type OpenDisposition, type OpenRequest, type OpenResult } from "./coordinator";
export { nativeDocumentFileAdapter, type DocumentFileAdapter } from "./fileAdapter";
export { QueuedTextWrites, nativeQueuedTextWrites, type QueuedWriteOperation } from "./queuedWrites";
export {
  DocumentFlushError, DocumentPathCollisionError, QueuedWriteAggregateError, type DocumentFailure, type QueuedWriteFailure,
} from "./errors";
export { DEFAULT_MAX_CACHED_BYTES, DEFAULT_MAX_CACHED_DOCUMENTS } from "./eviction";
export type * from "./types";
