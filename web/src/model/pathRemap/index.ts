// Saved references that follow a document or folder when its path changes.
export { remappedSavedPaths } from "./savedPaths";
export { restoreSavedPlaces, takeOutSavedPlaces, type PlaceStep, type SavedPlace } from "./savedPlaces";
