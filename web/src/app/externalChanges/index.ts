// Outside changes to the user's files: watching, reloading, following renames and removals, and conflicts.
export { bindExternalChanges, currentWatchedSet, type ExternalChangesBinding, type ExternalChangesFrame } from "./frameBinding";
export { ConflictCenter, type ConflictItem } from "./conflicts";
export { ConflictDialog } from "./ConflictDialog";
export { withoutDocuments } from "./documentPaths";
export { ExternalChanges } from "./externalChanges";
export { OwnMoves } from "./ownMoves";
