// Saved references that follow a document or folder when its path changes.
export { remappedSavedPaths } from "./savedPaths";
export { restoreSavedPlaces, savedPlacePaths, takeOutSavedPlaces, takeOutSavedPlacesOf, type PlaceStep, type SavedPlace } from "./savedPlaces";
