// Saved references that follow a document or folder when its path changes.
export { remappedSavedPaths } from "./savedPaths";
