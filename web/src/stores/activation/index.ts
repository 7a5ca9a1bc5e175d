// Opening documents: the document set, its single activation path and history,
// new documents, the file commands and the automation tools' document access.
export {
  DocumentSet, DEFAULT_BATCH_CONCURRENCY, PRUNE_DELAY_MS, type BatchOptions, type BatchResult, type DocumentSetDeps, type DocumentOperation,
} from "./documentSet";
export { INITIAL_DOCUMENT_SET, type DocumentSetState, type PendingUnlock } from "./documentSetState";
export { EMPTY_HISTORY, HISTORY_LIMIT, recordInHistory, type ActivationHistory } from "./history";
export { createDocumentFromPrompt, createUniqueDocument, UNIQUE_NAME_ATTEMPTS, type CreatedDocument } from "./creation";
export {
  chooseAddMenuFileTarget, chooseNewFileTarget, newFileSurfaceShown, placeNewDocument, NO_FOLDER_FOR_FILE, NO_LIBRARY_FOLDER,
  type FolderTarget, type NewFileContext, type NewFileRequest, type NewFileSurface, type PlacementData, type SurfaceView,
} from "./newFileFlow";
export { newFile, openFile, openFilePath, saveFile, type FilePickers } from "./fileCommands";
export { createDocumentForMcp, mutateDocumentForMcp, readDocumentForMcp, type DocumentChangeRequest } from "./automation";
export { moveItemBetweenDocuments, planItemMove, type ItemPlacement, type MovableKind } from "./moveItems";
export { documentTextSource, onlyTextsDiffer, useDocumentSetView, useDocumentText, type DocumentSetView } from "./useDocumentSet";
export { createStateCell, type StateCell } from "./stateCell";
export { displayName } from "./messages";
export { isAbsoluteDocumentPath } from "./paths";
export * from "./types";
export { createIconMigration, legacyIcons, MIGRATION_FAILED_LOG, type IconMigrationDeps, type IconMigrationStore } from "./iconMigration";
